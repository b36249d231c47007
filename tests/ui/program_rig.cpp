/*
 * Prepares a temporary program folder, runs a session on it inside the test process and reads back
 * the data logs. The slave has to start first, because its port becomes part of the node text in
 * each stored channel. Channels and options go into the same folder that the session receives as
 * its home, so they are stored before startSession.
 */
#include "ui/program_rig.h"

#include <QSettings>
#include <QTest>
#include <chrono>
#include <filesystem>

#include "channels/channel_manager.h"
#include "support/channel_fakes.h"

namespace tessarin::test {

ProgramRig::ProgramRig() = default;

ProgramRig::~ProgramRig() {
    // The session goes first, so its channels never poll a slave that has already stopped. The
    // slave is null when startSlave was not called or returned early.
    session_.reset();
    if (slave_) slave_->stop();
}

std::string ProgramRig::startSlave() {
    if (const std::string& why = pymodbusUnavailable(); !why.empty()) return why;
    slave_ = std::make_unique<PymodbusSlave>(home_.str() + "/slave.log");
    if (!slave_->startTcp(Framing::Rtu)) return "the slave did not start: " + slave_->error();
    return "";
}

std::string ProgramRig::node() const {
    return "127.0.0.1:" + std::to_string(slave_ ? slave_->port() : 0);
}

void ProgramRig::storeChannels(const std::vector<StoredChannel>& channels) {
    RecordingChannelViews views;
    ScriptedPrompts answers;
    ChannelManagerOptions options;
    options.keepChartPoints = false;
    // Declared after the views and prompts it is given, so it is destroyed before them.
    ChannelManager manager(ProgramPaths::under(home()), views, answers, options);
    manager.FormCreate();
    manager.AddNodeDevice(node(), 0);
    for (const StoredChannel& c : channels) {
        // All wizard fields are replaced for each channel, so nothing carries over from the one
        // before.
        manager.wizard() = wizardFields(c);
        manager.AddChannelClick();
    }
    manager.StopAllChannels();
}

WizardFields ProgramRig::wizardFields(const StoredChannel& c) const {
    WizardFields f;
    f.channelName = c.name;
    f.groupName = c.group;
    f.readInterval = "0.2";
    f.responseTime = "20";
    f.timeOut = c.timeOut;
    f.commType = 1;
    f.node = node();
    f.slaveId = std::to_string(c.slave);
    f.function = c.function;
    f.offset = std::to_string(c.offset);
    f.ioType = c.ioType;
    f.directory = logs();
    f.valueFormat = c.valueFormat;
    f.newFileInterval = "60";
    f.newFolderInterval = "24";
    f.title = "Title of " + c.name;
    return f;
}

void ProgramRig::storeOption(const char* name, bool on) {
    QSettings s(QString::fromStdString(home()) + "Tessarin.ini", QSettings::IniFormat);
    s.setValue(QString("Tessarin/") + name, on ? 1 : 0);
}

bool ProgramRig::startSession(QString* error) {
    SessionOptions config;
    config.home = QString::fromStdString(home());
    config.executable = "/opt/tessarin/bin/tessarin";
    config.prompts = &prompts;
    // The session is kept even when create fails; endSession or the destructor then releases it.
    session_ = std::make_unique<TessarinSession>(config);
    QString why;
    if (!session_->create(why)) {
        if (error) *error = why;
        return false;
    }
    session_->show();
    return true;
}

bool ProgramRig::waitUntil(const std::function<bool()>& done, int timeoutMs) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (!done()) {
        if (std::chrono::steady_clock::now() >= deadline) return false;
        // Runs the event loop while waiting, so the session in this thread can make progress; a
        // plain sleep would stall it.
        QTest::qWait(20);
    }
    return true;
}

std::string ProgramRig::dataLogs(const std::string& name) const {
    std::string all;
    // Numbers start at 1 and reading ends at the first missing one: "Flow" gives
    // Flow_1/Flow_1.txt, then Flow_1/Flow_2.txt. With no file the result is empty.
    for (int file = 1;; ++file) {
        const std::string path =
            logs() + "/" + name + "_1/" + name + "_" + std::to_string(file) + ".txt";
        if (!std::filesystem::exists(path)) return all;
        all += readFile(path);
    }
}

}  // namespace tessarin::test
