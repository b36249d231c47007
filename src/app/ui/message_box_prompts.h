#pragma once
#include "app/shell_prompts.h"

namespace tessarin {

// Questions and warnings as system message boxes without owner: questions with the
// question icon, refusals with the error icon, topmost.
class MessageBoxPrompts final : public ShellPrompts {
public:
    bool askYesNo(const std::string& text, const std::string& title, Destroys destroys) override;
    void showMessage(const std::string& text, const std::string& title) override;
    Answer askOkCancel(const std::string& text, const std::string& title) override;
    Answer askYesNoCancel(const std::string& text, const std::string& title,
                          Destroys destroys) override;
    void showError(const std::string& text, const std::string& title) override;
};

}  // namespace tessarin
