/*
 * Settles a reply of exception length: the failure is counted first, then the check is judged
 * before the function, because with a bad check neither the function nor the code can be relied
 * on.
 */
#include "acquisition/exception_reply.h"

#include "acquisition/modbus_texts.h"
#include "acquisition/reply_result.h"

namespace tessarin {

int32_t ExceptionReply(ReplyContext& context, bool checkGood, bool expectedFunction, int code) {
    context.addFailure();
    if (!checkGood) {
        context.showError(kChecksumErrorText);
        return kReplyExceptionChecksum;
    }
    if (!expectedFunction) {
        context.showError(OtherFunctionText(code));
        return kReplyOtherFunction;
    }
    // Codes outside the table leave the panel as it was.
    const std::string text = ExceptionText(code);
    if (!text.empty()) context.showError(text);
    return kReplyException;
}

}  // namespace tessarin
