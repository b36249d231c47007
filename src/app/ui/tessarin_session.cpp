/*
 * Builds the windows, the channel manager and the publisher, connects them, and takes them down
 * again in an order that keeps each object alive while others still use it. RunTessarin() is the
 * way in: it claims the single-instance lock, calls create() and show(), runs the message loop,
 * and calls end(). Signals, the end of the desktop session and exceptions from event handlers all
 * lead to the main window's closeWithoutQuestion(), whose closing then ends the loop. Worker
 * threads never touch a window directly from the publisher's callbacks; these queue their text to
 * the main window's thread.
 */
#include "app/ui/tessarin_session.h"

#include <sys/socket.h>
#include <unistd.h>

#include <QApplication>
#include <QCommandLineParser>
#include <QDir>
#include <QFileInfo>
#include <QScreen>
#include <QSessionManager>
#include <QSocketNotifier>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <functional>

#include "app/guarded_run.h"
#include "app/program_version.h"
#include "app/system_locale.h"
#include "app/ui/about_box.h"
#include "app/ui/app_resources.h"
#include "app/ui/form_options.h"
#include "app/ui/main_form.h"
#include "app/ui/message_box_prompts.h"
#include "app/ui/qt_channel_views.h"
#include "app/ui/single_instance.h"
#include "channels/ui/add_new_device_form.h"
#include "comms/ui/comport_form.h"
#include "comms/ui/form_ethernet_list.h"
#include "comms/ui/form_write2register.h"
#include "config/key_value_file.h"
#include "publish/publisher.h"

namespace tessarin {

// Prompts passed in stay the caller's and must outlive the session; own message boxes are made
// only when none are given.
TessarinSession::TessarinSession(SessionOptions config) : config_(std::move(config)) {
    if (!config_.prompts) ownPrompts_ = std::make_unique<MessageBoxPrompts>();
    prompts_ = config_.prompts ? config_.prompts : ownPrompts_.get();
}

// Members that end() does not reset, such as demoSlaves_, go after it, so the simulated slaves
// outlast the polling threads.
TessarinSession::~TessarinSession() {
    end();
}

// May stop half way with false; end() copes with that, since it tests the pointers it calls
// through.
bool TessarinSession::create(QString& error) {
    std::string home = config_.home.toStdString();
    if (home.empty() && qEnvironmentVariableIsSet("TESSARIN_HOME"))
        home = qEnvironmentVariable("TESSARIN_HOME").toStdString();
    // Remembered before the default fills home in, because the settings location is told of a
    // chosen folder only.
    const bool homeGiven = !home.empty();
    if (home.empty()) home = ProgramPaths::defaultProgramFolder();
    // File names such as publish.ini are appended to the program folder without a separator: /data
    // must become /data/.
    if (home.back() != '/') home += '/';
    namespace fs = std::filesystem;
    std::error_code ec;
    if (config_.demo) fs::create_directories(home, ec);
    // A folder that does not exist yet is not refused here. An existing one must be a directory
    // that can be read, written and entered; the ec overloads report through ec instead of
    // throwing.
    if (fs::exists(home, ec) &&
        (!fs::is_directory(home, ec) || access(home.c_str(), R_OK | W_OK | X_OK) != 0)) {
        error = QObject::tr("Cannot use the program folder %1.").arg(QString::fromStdString(home));
        return false;
    }
    paths_ = ProgramPaths::under(home);
    settings_ = std::make_unique<AppSettings>(SettingsLocation::forHome(
        homeGiven ? QString::fromStdString(home) : QString(), config_.executable));
    // The slaves start before the manager loads its channels, so they are there when polling
    // begins.
    if (config_.demo) {
        std::string why;
        if (!startDemoSlaves(demoSlaves_, why)) {
            error = QString::fromStdString(why);
            return false;
        }
    }

    // The program entry's order: main window, options, channel manager (start-up loading),
    // about window.
    mainForm_ = std::make_unique<TMainForm>(paths_, *settings_, *prompts_);
    optionsForm_ = std::make_unique<TFormOptions>(*settings_);
    optionsForm_->setPublishSettingsFile(paths_.programFolder + "publish.ini");
    mainForm_->setOptionsForm(optionsForm_.get());

    // The manager is built on the views and the views on the main window, hence this order.
    views_ = std::make_unique<QtChannelViews>(*mainForm_);
    ChannelManagerOptions managerOptions;
    managerOptions.locale = systemLocale();
    managerOptions.showSplash = settings_->ReadStartupOptions().showSplash;
    // Lets windows repaint during long work while clicks and keys wait, so the user cannot act on
    // windows that are still being set up.
    managerOptions.pumpEvents = [] {
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    };
    // Asked before the manager runs, so nothing it writes can make a new folder look like a used
    // one.
    const bool fresh = !KeyValueFile::fileExists(paths_.confFile);
    manager_ = std::make_unique<ChannelManager>(paths_, *views_, *prompts_, managerOptions);
    mainForm_->setManager(manager_.get());
    manager_->FormCreate();
    wizard_ = std::make_unique<TAddNewDeviceForm>(*manager_, mainForm_.get());
    mainForm_->setWizard(wizard_.get());
    // Only a folder without the conf file gets demo channels; an existing set is left as it is.
    if (config_.demo && fresh) storeDemoChannels(*manager_, managerOptions.locale.decimalSeparator);
    startPublishing();

    writeForm_ = std::make_unique<TFormWrite2Register>(*manager_);
    mainForm_->setWriteForm(writeForm_.get());
    comportForm_ = std::make_unique<TComportForm>(*manager_);
    mainForm_->setComportForm(comportForm_.get());
    ethernetForm_ = std::make_unique<TFormEthernetList>(*manager_);
    // The wizard asks for the other forms through signals and knows none of them. The node form
    // answers through nodeConfirmed, which puts the chosen node into the wizard. Qt drops each
    // connection when either end is destroyed.
    TAddNewDeviceForm* wizard = wizard_.get();
    QObject::connect(wizard, &TAddNewDeviceForm::portSettingsRequested, comportForm_.get(),
                     &TComportForm::ConfigureBtnClick);
    QObject::connect(wizard, &TAddNewDeviceForm::nodeSettingsRequested, ethernetForm_.get(),
                     &TFormEthernetList::openForNode);
    QObject::connect(wizard, &TAddNewDeviceForm::newNodeRequested, ethernetForm_.get(),
                     &TFormEthernetList::openForNewNode);
    QObject::connect(ethernetForm_.get(), &TFormEthernetList::nodeConfirmed, wizard,
                     &TAddNewDeviceForm::setNodeText);
    QObject::connect(wizard, &TAddNewDeviceForm::writeRegisterRequested, writeForm_.get(),
                     &TFormWrite2Register::openForWizard);
    about_ = std::make_unique<TAboutBox>();
    mainForm_->setAboutBox(about_.get());
    return true;
}

// As publish.ini says. What the publisher tells comes from its own thread and is queued to the
// message panel; nothing here waits for the broker.
void TessarinSession::startPublishing() {
    const std::string ini = paths_.programFolder + "publish.ini";
    std::vector<std::string> problems;
    const PublishSettings settings = ReadPublishSettings(ini, problems);
    std::string said;
    // Two problems "a" and "b" become "a; b" after the file name. They are shown even when
    // publishing is switched off.
    for (const std::string& p : problems) said += (said.empty() ? "" : "; ") + p;
    if (!said.empty()) views_->messageShown(ini + ": " + said);
    if (!settings.enabled) return;
    QtChannelViews* views = views_.get();
    TMainForm* form = mainForm_.get();  // lives until the publisher has stopped
    // The text is copied into the queued call, as the reference ends with the callback. The form
    // is the context object: the call runs on its thread, and is discarded if the form goes first.
    // views_ is reset after the form in end(), so the pointer holds until then.
    auto report = [views, form](const std::string& text) {
        QMetaObject::invokeMethod(
            form, [views, text] { views->messageShown(text); }, Qt::QueuedConnection);
    };
    // The health is turned into text on the calling thread, so the queued call keeps no reference
    // to h.
    auto health = [form](const PublishHealth& h) {
        QMetaObject::invokeMethod(
            form, [form, text = PublishHealthText(h)] { form->publishingShown(text); },
            Qt::QueuedConnection);
    };
    std::string why;
    publisher_ = Publisher::Start(settings, PublishedChannelsOf(*manager_),
                                  paths_.programFolder + "publish.state", report, why,
                                  config_.mqttClient ? config_.mqttClient() : nullptr, health);
    // A failed start is only reported; create() still succeeds and logging goes on without
    // publishing.
    if (!publisher_) views_->messageShown("Publishing cannot start: " + why);
}

// An absent or unusable saved geometry centres the window on the primary screen.
void TessarinSession::show() {
    const QByteArray geometry = settings_->geometry();
    if (geometry.isEmpty() || !mainForm_->restoreGeometry(geometry)) {
        if (const QScreen* screen = QGuiApplication::primaryScreen())
            mainForm_->move(screen->availableGeometry().center() - mainForm_->rect().center());
    }
    mainForm_->show();
}

// Runs once: RunTessarin() calls it, and the destructor's later call returns at the flag.
void TessarinSession::end() {
    if (ended_) return;
    ended_ = true;
    // Detached first, so view calls made while the manager stops no longer reach the window.
    if (views_) views_->detach();
    // The main window holds plain pointers to these forms, so they are cleared before the forms
    // go. The forms in turn refer to the manager and must go before it.
    if (mainForm_) mainForm_->setWizard(nullptr);
    if (mainForm_) mainForm_->setWriteForm(nullptr);
    if (mainForm_) mainForm_->setComportForm(nullptr);
    writeForm_.reset();
    comportForm_.reset();
    ethernetForm_.reset();
    wizard_.reset();
    // Threads joined first: after this nothing polls, and no window is gone yet.
    manager_.reset();
    // The records the stop wrote are sent too, as far as the broker takes them in time.
    if (publisher_) publisher_->stop(Publisher::kStopDrainSeconds);
    // The callbacks point at the main window and the views, so the publisher has to be gone before
    // either of them.
    publisher_.reset();
    about_.reset();
    // Goes before the options form, to which it was given a plain pointer.
    mainForm_.reset();
    optionsForm_.reset();
    views_.reset();
}

// --- the program entry ---

namespace {
// Index 0 is read by the event loop, index 1 is written by the signal handler.
int signalPipe[2] = {-1, -1};

// The last line of defence: an exception out of an event handler would end the program with
// every channel's pending records lost. It is reported once, and the close path without a
// question stops every channel and writes what is pending.
class TessarinApplication final : public QApplication {
public:
    using QApplication::QApplication;
    std::function<void(const std::string&)> onError;

    bool notify(QObject* receiver, QEvent* event) override {
        try {
            return QApplication::notify(receiver, event);
        } catch (...) {
            const std::string what = CurrentExceptionText();
            try {
                // The handler closes the main window, which can throw as well. Then the loop is
                // ended directly, since an exception must not pass through Qt's event delivery.
                if (onError) onError(what);
            } catch (...) {
                std::fprintf(stderr, "Stopping after the error failed: %s\n",
                             CurrentExceptionText().c_str());
                QCoreApplication::exit(kRunStoppedByError);
            }
            return false;
        }
    }
};

// A handler may interrupt any code, even an allocation, so it does no more than write(), which is
// allowed there.
void onSignal(int) {
    const char c = 1;
    ssize_t ignored = ::write(signalPipe[1], &c, 1);
    (void)ignored;
}

// SIGINT and SIGTERM close as OK does; the handler only wakes the event loop.
void closeOnSignals(TMainForm& form) {
    // On failure no handler is installed, and both signals keep their default action.
    if (::socketpair(AF_UNIX, SOCK_STREAM, 0, signalPipe) != 0) return;
    auto* notifier = new QSocketNotifier(signalPipe[0], QSocketNotifier::Read, &form);
    QObject::connect(notifier, &QSocketNotifier::activated, &form, [&form, notifier] {
        char c;
        ssize_t ignored = ::read(signalPipe[0], &c, 1);
        (void)ignored;
        // Switched off after the first byte, so further signals do not start a second close.
        notifier->setEnabled(false);
        form.closeWithoutQuestion();
    });
    struct sigaction sa {};
    sa.sa_handler = onSignal;
    sigemptyset(&sa.sa_mask);
    // System calls that a signal interrupts are resumed where the system allows it, instead of
    // failing with EINTR.
    sa.sa_flags = SA_RESTART;
    sigaction(SIGINT, &sa, nullptr);
    sigaction(SIGTERM, &sa, nullptr);
}
}  // namespace

bool claimSingleInstance(SingleInstance& instance, ShellPrompts& prompts) {
    if (instance.acquire()) return true;
    prompts.showError(QObject::tr("Application is already running!").toStdString(),
                      QObject::tr("Warning").toStdString());
    return false;
}

int RunTessarin(int argc, char** argv) {
    // Writing to a connection the other side has closed then returns an error instead of ending
    // the process.
    std::signal(SIGPIPE, SIG_IGN);
    // --help and --version print text only: they work without a screen (and in a build).
    for (int i = 1; i < argc; ++i) {
        const QByteArray a(argv[i]);
        // Must happen before the application object exists, because that loads the platform
        // plugin. A platform set by the user is kept.
        if ((a == "--help" || a == "-h" || a == "--help-all" || a == "--version" || a == "-v") &&
            qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
            qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    TessarinApplication app(argc, argv);
    QApplication::setApplicationName("Tessarin");
    QApplication::setApplicationDisplayName("Tessarin");
    QApplication::setApplicationVersion(QLatin1String(kProgramVersion));
    QApplication::setOrganizationName("Gorm");
    // Closing the last window does not end the loop; only the closed signal connected below does,
    // once the main window's close path is through.
    QApplication::setQuitOnLastWindowClosed(false);
    initAppResources();
    QApplication::setWindowIcon(appIcon());

    QCommandLineParser parser;
    parser.setApplicationDescription(
        QObject::tr("Data logging software: a Modbus master that polls, charts and logs."));
    parser.addHelpOption();
    parser.addVersionOption();
    const QCommandLineOption homeOption(
        "home", QObject::tr("Program folder (channels, conf.ini, logs, and the options)."),
        QObject::tr("DIR"));
    const QCommandLineOption demoOption(
        "demo", QObject::tr("Start the built-in simulated slaves on 127.0.0.1:15020 (RTU), "
                            ":15021 (ASCII) and :15022 (Modbus TCP); an empty program folder "
                            "gets demo channels."));
    parser.addOption(homeOption);
    parser.addOption(demoOption);
    parser.process(app);

    SessionOptions config;
    config.home = parser.value(homeOption);
    config.demo = parser.isSet(demoOption);
    config.executable = QFileInfo(QCoreApplication::applicationFilePath()).absoluteFilePath();

    MessageBoxPrompts prompts;
    // The same order as in create(): option, environment, default. Both must agree, or the lock
    // would guard another folder than the one used.
    QString folder = config.home;
    if (folder.isEmpty()) folder = qEnvironmentVariable("TESSARIN_HOME");
    if (folder.isEmpty()) folder = QString::fromStdString(ProgramPaths::defaultProgramFolder());
    SingleInstance instance(folder);
    // A second start counts as no error, hence 0; the instance object stays on the stack and holds
    // the lock until the return.
    if (!claimSingleInstance(instance, prompts)) return 0;

    TessarinSession session(config);
    QString error;
    if (!session.create(error)) {
        prompts.showError(error.toStdString(), QObject::tr("Error").toStdString());
        return 2;
    }
    TMainForm& form = *session.mainForm();
    // Queued, so quit() runs from the loop after the close handler has returned; called before
    // exec() it would have no effect.
    QObject::connect(&form, &TMainForm::closed, &app, &QCoreApplication::quit,
                     Qt::QueuedConnection);
    QObject::connect(&app, &QGuiApplication::commitDataRequest, &form,
                     [&form](QSessionManager&) { form.closeWithoutQuestion(); });
    closeOnSignals(form);
    std::string failure;
    app.onError = [&](const std::string& what) {
        // Only the first error is kept and starts the close; errors during that close return here.
        if (!failure.empty()) return;
        failure = what;
        std::fprintf(stderr, "Stopped by an error: %s.\n", what.c_str());
        form.closeWithoutQuestion();
    };
    session.show();
    app.exec();
    // Closing without a question (a signal, the end of the desktop session, an error) has no
    // one to tell but the caller, as the headless logger does.
    const std::string unwritten = form.unwrittenRecords();
    session.end();
    if (!unwritten.empty()) std::fprintf(stderr, "Stopped; %s\n", unwritten.c_str());
    // An error outranks unwritten records in the exit code, though both are printed.
    if (!failure.empty()) return kRunStoppedByError;
    return unwritten.empty() ? kRunAllWritten : kRunRecordsUnwritten;
}

}  // namespace tessarin
