#pragma once
// A modal message box: a dimmed screen, a window with a title, a message,
// buttons in the order added (a button's tag is its index) and a close cross.
// The pressed button is reported to the AlertViewDelegate, then the alert
// goes; the cross, or a release outside the window, closes it with the cross
// sound and tells nobody. While shown, nothing under it receives touches.
//
// The caller adds the alert to its own screen (the shop and the Best Reward
// board use z-order 100) and may restyle its labels first through their
// names "lblTitle" and "lblMessage".

#include <string>
#include <vector>

#include "engine/core/EventDispatcher.h"
#include "engine/core/Node.h"
#include "engine/ui/Label.h"
#include "engine/ui/Menu.h"
#include "engine/ui/Sprite.h"

class AlertViewDelegate {
public:
    virtual ~AlertViewDelegate() = default;
    virtual void alertViewCallBack(int alertTag, int buttonIndex) {
        (void)alertTag;
        (void)buttonIndex;
    }
};

class AlertView : public engine::Node {
public:
    // `delegate` is not owned and may be null.
    static engine::RefPtr<AlertView> create(const std::string& title, const std::string& message,
                                            AlertViewDelegate* delegate);
    virtual bool init(const std::string& title, const std::string& message, AlertViewDelegate* delegate);

    // A button from Images/Button/btn-alert-view.png with `title` on it,
    // tagged with the number of buttons added before it.
    void addButtonWithTitle(const std::string& title);
    // Tells the delegate (when there is one) which button, then removes the alert.
    void buttonCallBack(engine::Ref* sender);
    // The cross sound, then the alert goes; the delegate is not told.
    void crossCallBack(engine::Ref* sender);
    void loadCrossButton();
    void setTouchEnable();

    const std::string& getTitle() const { return _title; }
    const std::string& getMessage() const { return _message; }
    const std::vector<std::string>& getButtonTitles() const { return _buttonTitles; }
    int getAlertTag() const { return alertTag; }
    engine::Menu* getButtonsMenu() const { return _buttonsMenu.get(); }
    engine::Sprite* getWindow() const { return _window.get(); }
    engine::MenuItem* getCrossButton() const { return _crossButton.get(); }
    AlertViewDelegate* getDelegate() const { return _delegate; }

    static constexpr const char* kTitleName = "lblTitle";
    static constexpr const char* kMessageName = "lblMessage";

private:
    using engine::Node::init;
    float scale() const;
    // The steps of the alert's build, in order.
    void initState(const std::string& title, const std::string& message, AlertViewDelegate* delegate);
    void addDim();
    bool addWindow();
    void addTitle(const std::string& title);
    void addMessage(const std::string& message);
    void addButtonsMenu();
    // The window's size on screen.
    engine::Size windowSize() const;

    AlertViewDelegate* _delegate = nullptr;
    engine::Size _size;
    std::vector<std::string> _buttonTitles;
    std::string _title, _message;
    int alertTag = -1;
    engine::RefPtr<engine::Menu> _buttonsMenu;
    engine::RefPtr<engine::Sprite> _window;
    engine::RefPtr<engine::MenuItem> _crossButton;
    engine::RefPtr<engine::EventListenerTouchOneByOne> _listener;
    bool _closed = false;
};
