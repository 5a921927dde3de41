// The resource tree being written: every file goes through here, so that
// folders are made on demand and the manifest lists exactly what was made.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

typedef struct _cairo cairo_t;

namespace assetgen {

class Picture;

// Pictures come in two densities: a picture drawn at density 2 (see
// Picture::setDensity) is written under kDenseFolder with the same name.
class Output {
public:
    static constexpr const char* kDenseFolder = "hd/";

    explicit Output(std::filesystem::path root);

    // Files other than pictures; ignored while pictures are drawn dense.
    void write(const std::string& path, const std::vector<uint8_t>& bytes);
    void writeText(const std::string& path, std::string_view text);
    void writePng(const std::string& path, const Picture& picture);
    // The same, with the picture already encoded (picture.png()): one
    // picture written under several names is drawn and encoded once.
    void writePng(const std::string& path, const Picture& picture, const std::vector<uint8_t>& encoded);
    void writeJpeg(const std::string& path, const Picture& picture, int quality = 90);
    // Pictures this thread has written since the last call.
    static int takePictureCount();
    void copy(const std::string& path, const std::filesystem::path& from);

    // manifest.txt: one resource path a line, sorted.
    void writeManifest();
    std::vector<std::string> files() const;

private:
    void record(const std::string& path);
    void writeFile(const std::string& path, const std::vector<uint8_t>& bytes);
    static std::string picturePath(const std::string& path, const Picture& picture);

    std::filesystem::path root_;
    mutable std::mutex mutex_;
    std::vector<std::string> files_;
};

// One unit of generation work; jobs are independent and may run in parallel.
struct Job {
    std::string name;
    std::function<void(Output&)> run;
};
using Jobs = std::vector<Job>;

// A picture job: a w x h picture drawn by draw(cr, w, h), written to `path`
// (JPEG when the name ends in ".jpg", PNG otherwise).
using DrawPicture = void (*)(cairo_t*, double, double);
void addPictureJob(Jobs& jobs, const std::string& path, int w, int h, DrawPicture draw);

// Each part of the tree registers its jobs.
void addObstacleJobs(Jobs& jobs);
void addBodyJobs(Jobs& jobs);
void addCharacterJobs(Jobs& jobs);
void addThemeJobs(Jobs& jobs);
void addScreenJobs(Jobs& jobs);
void addBoardJobs(Jobs& jobs);
void addShopJobs(Jobs& jobs);
void addPanelJobs(Jobs& jobs);
void addEffectJobs(Jobs& jobs);
void addSoundJobs(Jobs& jobs);
void addPromoJobs(Jobs& jobs);

}  // namespace assetgen
