// Thin helpers for building XML property lists with libplist.
#pragma once

#include <plist/plist.h>

#include <string>

#include "assets/src/Geometry.h"

namespace assetgen::plist {

// Owns a property-list tree until it is written.
class Tree {
public:
    Tree() : root_(plist_new_dict()) {}
    ~Tree() { plist_free(root_); }
    Tree(const Tree&) = delete;
    Tree& operator=(const Tree&) = delete;
    plist_t root() const { return root_; }
    std::string xml() const;

private:
    plist_t root_;
};

inline void set(plist_t dict, const char* key, const std::string& v) {
    plist_dict_set_item(dict, key, plist_new_string(v.c_str()));
}
inline void set(plist_t dict, const char* key, const char* v) {
    plist_dict_set_item(dict, key, plist_new_string(v));
}
inline void setReal(plist_t dict, const char* key, double v) {
    plist_dict_set_item(dict, key, plist_new_real(v));
}
inline void setInt(plist_t dict, const char* key, uint64_t v) {
    plist_dict_set_item(dict, key, plist_new_uint(v));
}
inline void setBool(plist_t dict, const char* key, bool v) {
    plist_dict_set_item(dict, key, plist_new_bool(v));
}
// Adds a new dictionary or array under `key` and answers it.
plist_t addDict(plist_t dict, const char* key);
plist_t addArray(plist_t dict, const char* key);

// The engine's point notation, "{x,y}", with at most three decimals.
std::string pointText(Vec p);

}  // namespace assetgen::plist
