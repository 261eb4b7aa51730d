#pragma once
// The desktop services the report window asks for beyond its page: alerts,
// the clipboard (`Pasteboard`), the file chooser for opening and saving
// (`Panels`), sharing a file, and the find bar and toast widgets. Each is an
// adapter without logic; the application decides what they show and when.
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace velloc::platform {

struct Alert {
    enum class Style { informational, warning, critical };
    Style style = Style::warning;
    std::string messageText;
    std::string informativeText;
    // Button titles, the default first; "OK" when empty.
    std::vector<std::string> buttons;
    // The button that destroys something (drawn so), if one does.
    std::optional<std::size_t> destructiveButton;
};

class Alerts {
  public:
    virtual ~Alerts() = default;
    // Shows the alert on the report window; `completion` gets the index of
    // the button chosen (0 when the alert is dismissed otherwise).
    virtual void show(const Alert &alert, std::function<void(int button)> completion) = 0;
};

class Pasteboard {
  public:
    virtual ~Pasteboard() = default;
    // Replaces what the clipboard holds with `text`; false when the
    // clipboard refused it.
    virtual bool setString(const std::string &text) = 0;
};

struct OpenPanelOptions {
    std::string title;
    std::string prompt; // the default button's title; the system's when empty
    // What the chooser asks for, in a sentence; the title shows it where the
    // chooser has no place of its own for it.
    std::string message;
    bool chooseFolders = false;
    bool allowsMultipleSelection = false;
    bool canCreateFolders = false;
    // Belongs to the report window rather than standing on its own.
    bool attachedToWindow = false;
    // File name extensions offered, without dots ("aaf"); any file when empty
    // and no type is given.
    std::vector<std::string> allowedExtensions;
    // Content types offered beside the extensions ("image/png").
    std::vector<std::string> allowedTypes;
    // What the offered files are called; the extensions listed when empty.
    std::string allowedName;
    std::optional<std::filesystem::path> initialFolder;
};

struct SavePanelOptions {
    std::string title;
    std::string prompt;
    std::string suggestedName;
    std::vector<std::string> allowedExtensions;
    bool canCreateFolders = true;
};

class Panels {
  public:
    virtual ~Panels() = default;
    // `completion` gets the chosen paths, or none when cancelled.
    virtual void
    runOpenPanel(const OpenPanelOptions &options,
                 std::function<void(std::optional<std::vector<std::filesystem::path>>)> completion) = 0;
    // `completion` gets the chosen path, or none when cancelled.
    virtual void runSavePanel(const SavePanelOptions &options,
                              std::function<void(std::optional<std::filesystem::path>)> completion) = 0;
};

// Hands a file to another application the user picks. `settled` is called
// once: with true when an application took the file, false when the user
// cancelled or the hand-over failed.
class Share {
  public:
    virtual ~Share() = default;
    virtual void share(const std::filesystem::path &file, std::function<void(bool shared)> settled) = 0;
};

// The find bar above the report page.
class FindBar {
  public:
    virtual ~FindBar() = default;
    virtual void setVisible(bool visible, bool animated) = 0;
    virtual bool isVisible() const = 0;
    virtual std::string text() const = 0;
    virtual void setText(const std::string &text) = 0;
    // The match status beside the field ("3 of 12", "Not found", empty).
    virtual void setStatus(const std::string &status) = 0;
    // Puts the keyboard focus in the field and selects its text.
    virtual void focusField() = 0;

    // What the user does.
    std::function<void(const std::string &text)> onTextChanged;
    // Return or the next button (forwards), Shift-Return or the previous
    // button (backwards).
    std::function<void(bool backwards)> onSubmit;
    // Escape or the close button.
    std::function<void()> onCancel;
};

// A short message over the top of the report page.
class Toast {
  public:
    virtual ~Toast() = default;
    virtual void show(const std::string &text) = 0;
    virtual void hide() = 0;
    virtual bool isVisible() const = 0;
};

// A one-line banner under the window's title bar with a message and two
// buttons; the application decides when it shows.
class HintBanner {
  public:
    virtual ~HintBanner() = default;
    virtual void show(const std::string &message, const std::string &primaryButton,
                      const std::string &secondaryButton) = 0;
    virtual void hide() = 0;
    virtual bool isShown() const = 0;

    // What the user does: the first button, or the second.
    std::function<void()> onPrimary;
    std::function<void()> onSecondary;
};

// The services of one report window; any may be absent where the backing
// has none.
struct DesktopServices {
    Alerts *alerts = nullptr;
    Pasteboard *pasteboard = nullptr;
    Panels *panels = nullptr;
    Share *share = nullptr;
    FindBar *findBar = nullptr;
    Toast *toast = nullptr;
    HintBanner *hintBanner = nullptr;
};

} // namespace velloc::platform
