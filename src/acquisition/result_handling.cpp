/*
 * Takes one checked reply to where it belongs: the register writer's slot fields, the error log,
 * or the views and the data log. The early returns set the order: writes and read-backs leave
 * before anything is counted or logged, then failures, then values that scaling makes unusable.
 * What remains is a good sample.
 */
#include "acquisition/result_handling.h"

#include <string_view>

#include "acquisition/data_log.h"
#include "acquisition/modbus_texts.h"
#include "acquisition/seri_thread.h"
#include "acquisition/value_decoding.h"

namespace tessarin {

namespace {
// A reply check reports an absent or incomplete reply with its time-out text.
bool timedOut(const ReplyResult& result, const std::string& errorText) {
    const std::string_view text = errorText;
    // The status alone cannot tell a time-out from a bad checksum, as both may be kReplyBad; the
    // end of the text decides.
    return result.status == kReplyBad && text.ends_with(kTimeoutErrorText);
}
}  // namespace

int HandleResult(TSeriThread& thread, int deviceIndex, int slot, double sampleTime,
                 const ReplyResult& result, const std::string& errorText, int32_t replyMs) {
    if (result.ioType == kRegisterWrite) return 1;  // the write dialog reads the flag instead
    DeviceStr_& s = thread.Slot(slot);
    // The register writer's read-back is no sample and logs nothing: the write waits for it.
    if (deviceIndex == kRegisterWriterIndex) {
        s.readBack = result;
        s.readBackError = errorText;
        // Stored last with release order, so a thread that sees the flag through an acquire load
        // also sees the result and text.
        s.readBackChecked.store(true, std::memory_order_release);
        return result.status == kReplyGood ? 1 : 0;
    }
    const LogEnvironment env = thread.DataLogEnvironment();
    if (result.status != kReplyGood) {
        s.replies.count(timedOut(result, errorText) ? ReplyOutcome::kTimeOut : ReplyOutcome::kError,
                        replyMs);
        WriteErrorLog(s, errorText.empty() ? s.channelName + " : " : errorText, env);
        WriteDueDataLog(s, sampleTime, env);
        return 0;
    }
    const char sep = thread.Locale().decimalSeparator;
    // Checked before the good count, so a valid reply whose scaled value is not finite counts as
    // an error; the line shows the value unscaled.
    if (!ScaledValueIsFinite(result, s.scale)) {
        const std::string line = s.channelName + " : SCALED VALUE OUT OF RANGE (RAW VALUE " +
                                 ValueText(result, s.valueFormatIndex, sep) + ")";
        s.replies.count(ReplyOutcome::kError, replyMs);
        WriteErrorLog(s, line, env);
        if (env.report) env.report(line);
        WriteDueDataLog(s, sampleTime, env);
        return 0;
    }
    const std::string text = ValueText(result, s.valueFormatIndex, sep, s.scale);
    s.replies.count(ReplyOutcome::kGood, replyMs);
    thread.Views().showSample(deviceIndex, slot, sampleTime, s.channelName, text);
    WriteDataLog(s, thread.RecordNumber(slot), sampleTime, text, env);
    return 1;
}

}  // namespace tessarin
