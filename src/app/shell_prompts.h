#pragma once
#include <string>

#include "channels/channel_views.h"

namespace tessarin {

// The questions of the program's own close path, besides the channel manager's.
class ShellPrompts : public Prompts {
public:
    enum class Answer { Ok, Cancel, Yes, No };
    // OK and Cancel: Ok or Cancel.
    virtual Answer askOkCancel(const std::string& text, const std::string& title) = 0;
    // Yes, No and Cancel; Enter gives neither the answer that destroys nor Cancel.
    virtual Answer askYesNoCancel(const std::string& text, const std::string& title,
                                  Destroys destroys) = 0;
    // A refusal with the error icon, before any window exists.
    virtual void showError(const std::string& text, const std::string& title) = 0;
};

}  // namespace tessarin
