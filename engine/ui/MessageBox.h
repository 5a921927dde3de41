#pragma once
// The modal message box: what the player must know, in a box with an OK
// button over the running scene. While it is up it takes every touch; OK
// closes it. It is a child of the running scene (z kZOrder), so it goes away
// with that scene.
//
// Every box shown is also reported to the observer (the program's trace) and
// written to the log (tag "messagebox"), so headless runs see it too.

#include <functional>
#include <string>

#include "engine/base/Ref.h"
#include "engine/core/Scene.h"

namespace engine {

class Label;
class MenuItem;

class MessageBox : public Layer {
public:
    static constexpr int kZOrder = 100000;
    static constexpr const char* kName = "MessageBox";

    // Shows a box over the running scene. Null (and only the log line and the
    // observer) when no scene runs.
    static RefPtr<MessageBox> show(const std::string& message, const std::string& title);
    static RefPtr<MessageBox> create(const std::string& message, const std::string& title);

    using Observer = std::function<void(const std::string& message, const std::string& title)>;
    static void setObserver(Observer observer);

    bool initWithText(const std::string& message, const std::string& title);
    void close();

    Label* getMessageLabel() const { return _message.get(); }
    Label* getTitleLabel() const { return _title.get(); }
    MenuItem* getOkButton() const { return _ok.get(); }

private:
    RefPtr<Label> _message, _title;
    RefPtr<MenuItem> _ok;
};

}  // namespace engine
