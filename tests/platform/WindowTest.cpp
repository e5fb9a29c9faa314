// Window services: controls by id, handlers, posted messages, timers, modal runs, key filters,
// dragging, workers, fonts, the single-instance lock and singletons.
#include <gtest/gtest.h>

#include <QDialog>
#include <QDir>
#include <QFileInfo>
#include <QFontInfo>
#include <QFontMetrics>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QThread>
#include <QTimer>

#include <atomic>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "common/QtApp.h"
#include "common/TempDir.h"
#include "common/Wait.h"
#include "platform/win/Fonts.h"
#include "platform/win/Pictures.h"
#include "platform/win/Process.h"
#include "platform/win/Singleton.h"
#include "platform/win/Window.h"
#include "platform/win/Workers.h"

namespace {

// A window that records what reaches its handlers.
class Probe : public plat::Window {
public:
    std::vector<std::string> log;
    int inits = 0;
    void OnInitDialog() override { ++inits; }
    void OnSize(int w, int h) override { log.push_back("size " + std::to_string(w) + "x" + std::to_string(h)); }
    void OnCommand(int id, int code) override
    {
        log.push_back("command " + std::to_string(id) + "/" + std::to_string(code));
        if (postOnCommand) {
            plat::PostMsg(this, plat::WM_USER + 111, id);
            log.push_back("handler end");
        }
    }
    void OnTimer(int id) override { log.push_back("timer " + std::to_string(id)); }
    void OnMessage(int msg, intptr_t w, intptr_t l) override
    {
        log.push_back("message " + std::to_string(msg) + " " + std::to_string(w) + " " + std::to_string(l));
        messageOnUi = plat::IsUiThread();
    }
    bool postOnCommand = false;
    bool messageOnUi = false;
};

class WindowTest : public ::testing::Test {
protected:
    void SetUp() override { TestApp(); }
    void TearDown() override
    {
        plat::SetModalResponder({});
        plat::SetTimerScale(1.0);
    }
};

TEST_F(WindowTest, ControlsByIdAllowDuplicatesAndDropDestroyedOnes)
{
    Probe w;
    auto* a = new QLabel(&w);
    auto* b = new QLineEdit(&w);
    auto* c = new QLabel(&w);
    w.Bind(9051, a);
    w.Bind(9051, b);
    w.Bind(1013, c);
    EXPECT_EQ(w.Control(9051), a);
    EXPECT_EQ(w.Controls(9051), (std::vector<QWidget*>{a, b}));
    EXPECT_EQ(w.Ctrl<QLineEdit>(9051), nullptr);  // the first with the id is a label
    EXPECT_EQ(w.Ctrl<QLabel>(1013), c);
    EXPECT_EQ(w.findChild<QLineEdit*>("9051"), b);
    EXPECT_EQ(w.Control(4242), nullptr);
    delete a;
    EXPECT_EQ(w.Control(9051), b);
}

TEST_F(WindowTest, CreateInitialisesOnceHiddenAndMoveWindowReportsSizeAtOnce)
{
    QWidget parent;
    parent.resize(800, 600);
    parent.show();
    auto* page = new Probe;
    page->Create(&parent);
    page->EnsureInitialised();
    EXPECT_EQ(page->inits, 1);
    EXPECT_EQ(page->parentWidget(), &parent);
    EXPECT_FALSE(page->isVisible());
    page->MoveWindow(164, 87, 1756, 993);
    ASSERT_FALSE(page->log.empty());
    EXPECT_EQ(page->log.back(), "size 1756x993");
    EXPECT_EQ(page->geometry(), QRect(164, 87, 1756, 993));
}

TEST_F(WindowTest, CommandsReachTheOwningWindowSynchronously)
{
    Probe w;
    auto* frame = new QWidget(&w);  // a plain widget between the control and its window
    auto* button = new QPushButton(frame);
    EXPECT_TRUE(plat::SendCommand(button, 9001, 0));
    w.BindClicked(9002, button);
    button->click();
    EXPECT_EQ(w.log, (std::vector<std::string>{"command 9001/0", "command 9002/0"}));
    QWidget orphan;
    EXPECT_FALSE(plat::SendCommand(&orphan, 1, 0));
}

TEST_F(WindowTest, PostedMessageRunsAfterTheHandlerInOrderFromAnyThread)
{
    Probe w;
    w.postOnCommand = true;
    plat::SendCommand(new QWidget(&w), 1013, 0);
    EXPECT_EQ(w.log.back(), "handler end");  // nothing delivered inside the handler
    QThread* worker = QThread::create([&w] {
        for (int i = 1; i <= 3; ++i) plat::PostMsg(&w, plat::WM_USER + 117, i, -i);
    });
    worker->start();
    worker->wait();
    delete worker;
    ASSERT_TRUE(PumpUntil([&] { return w.log.size() == 6; }));
    EXPECT_EQ(w.log, (std::vector<std::string>{"command 1013/0", "handler end", "message 1135 1013 0",
                                               "message 1141 1 -1", "message 1141 2 -2", "message 1141 3 -3"}));
    EXPECT_TRUE(w.messageOnUi);
}

TEST_F(WindowTest, TimersUseOurIdsAndReArmingReplaces)
{
    plat::SetTimerScale(0.01);
    Probe w;
    w.SetTimer(12000, 21600000);
    EXPECT_EQ(w.TimerPeriod(12000), 21600000);
    w.SetTimer(12004, 100000);
    w.SetTimer(12004, 1000);  // replaces: one timer, new period
    EXPECT_EQ(w.TimerPeriod(12004), 1000);
    w.KillTimer(4711);  // unknown: harmless
    ASSERT_TRUE(PumpUntil([&] { return w.log.size() >= 2; }));
    EXPECT_EQ(w.log[0], "timer 12004");
    w.KillTimer(12004);
    EXPECT_FALSE(w.HasTimer(12004));
    EXPECT_EQ(w.TimerPeriod(12004), -1);
    size_t seen = w.log.size();
    QTest::qWait(60);
    EXPECT_EQ(w.log.size(), seen);
    for (const auto& line : w.log) EXPECT_EQ(line, "timer 12004");
    EXPECT_TRUE(w.HasTimer(12000));
}

// A pop-up with OK and Cancel buttons that end it, as the message boxes do.
class Popup : public plat::Window {
public:
    void OnInitDialog() override
    {
        ++inits;
        edit = new QLineEdit(this);
        auto* ok = new QPushButton("OK", this);
        BindClicked(1013, ok);
        Bind(1020, edit);
        resize(300, 200);
    }
    void OnCommand(int id, int) override
    {
        if (id == 1013) EndDialog(plat::IDOK);
    }
    QLineEdit* edit = nullptr;
    int inits = 0;
};

TEST_F(WindowTest, ModalResponderAnswersWithoutALoop)
{
    Popup box;
    plat::SetModalResponder([](QWidget* dialog) {
        auto* w = static_cast<plat::Window*>(dialog);
        EXPECT_TRUE(dialog->isVisible());
        static_cast<QPushButton*>(w->Control(1013))->click();  // ends with IDOK
        return plat::IDCANCEL;
    });
    EXPECT_EQ(plat::DoModal(&box), plat::IDOK);
    EXPECT_EQ(box.inits, 1);
    EXPECT_FALSE(box.isVisible());
    plat::SetModalResponder([](QWidget*) { return plat::IDCANCEL; });
    EXPECT_EQ(plat::DoModal(&box), plat::IDCANCEL);
    EXPECT_EQ(box.inits, 1);
}

TEST_F(WindowTest, ModalRunEndsOnEscapeAndEnterUnlessFiltered)
{
    struct Case {
        const char* name;
        int filter;  // -1 none, 0 Enter only, 1 Enter and Esc
        Qt::Key key;
        int expected;  // result; 0: the key is swallowed and the run goes on
    };
    const Case cases[] = {
        {"esc unfiltered", -1, Qt::Key_Escape, plat::IDCANCEL},
        {"enter unfiltered", -1, Qt::Key_Return, plat::IDOK},
        {"enter filtered", 0, Qt::Key_Enter, 0},
        {"esc with enter-only filter", 0, Qt::Key_Escape, plat::IDCANCEL},
        {"esc filtered", 1, Qt::Key_Escape, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Popup box;
        if (c.filter >= 0) plat::FilterEnterEscape(&box, c.filter == 1);
        box.EnsureInitialised();
        QTimer::singleShot(0, &box, [&] {
            box.edit->setFocus();
            QTest::keyClick(box.edit, c.key);
            QTimer::singleShot(0, &box, [&] { box.EndDialog(77); });  // ends the run if the key did not
        });
        EXPECT_EQ(plat::DoModal(&box), c.expected ? c.expected : 77);
    }
}

TEST_F(WindowTest, QDialogResultsMapToOkAndCancelAndFilterStopsDialogKeys)
{
    QDialog dialog;
    QTimer::singleShot(0, &dialog, &QDialog::accept);
    EXPECT_EQ(plat::DoModal(&dialog), plat::IDOK);
    QTimer::singleShot(0, &dialog, &QDialog::reject);
    EXPECT_EQ(plat::DoModal(&dialog), plat::IDCANCEL);

    auto* edit = new QLineEdit(&dialog);
    auto* button = new QPushButton("OK", &dialog);
    QObject::connect(button, &QPushButton::clicked, &dialog, &QDialog::accept);
    button->setDefault(true);
    plat::FilterEnterEscape(&dialog, true);
    QTimer::singleShot(0, &dialog, [&] {
        edit->setFocus();
        QTest::keyClick(edit, Qt::Key_Return);
        QTest::keyClick(edit, Qt::Key_Escape);
        QTimer::singleShot(0, &dialog, [&] { dialog.done(5); });
    });
    EXPECT_EQ(plat::DoModal(&dialog), plat::IDCANCEL);  // neither key ended it; done(5) is not Accepted
    EXPECT_EQ(dialog.result(), 5);
}

TEST_F(WindowTest, DragBandMovesTheWindowOnlyFromTheBand)
{
    QWidget top;
    top.setGeometry(100, 100, 400, 300);
    top.show();
    auto* button = new QPushButton(&top);
    button->setGeometry(300, 10, 20, 20);
    plat::DragBand(&top, 50);
    const QPoint start = top.pos();

    QTest::mousePress(&top, Qt::LeftButton, {}, QPoint(10, 10));
    QTest::mouseMove(&top, QPoint(40, 30));
    QTest::mouseRelease(&top, Qt::LeftButton, {}, QPoint(40, 30));
    EXPECT_EQ(top.pos(), start + QPoint(30, 20));

    QTest::mousePress(&top, Qt::LeftButton, {}, QPoint(10, 100));  // below the band
    QTest::mouseMove(&top, QPoint(60, 150));
    QTest::mouseRelease(&top, Qt::LeftButton, {}, QPoint(60, 150));
    EXPECT_EQ(top.pos(), start + QPoint(30, 20));

    QTest::mousePress(button, Qt::LeftButton, {}, QPoint(5, 5));  // a button keeps its press
    QTest::mouseMove(button, QPoint(25, 25));
    QTest::mouseRelease(button, Qt::LeftButton, {}, QPoint(25, 25));
    EXPECT_EQ(top.pos(), start + QPoint(30, 20));
}

TEST_F(WindowTest, WorkersAreGuardedCountedAndReportThroughTheUiThread)
{
    std::atomic<bool> release{false};
    std::atomic<bool> ranOnUi{false};
    QObject ctx;
    ASSERT_TRUE(plat::StartWorker("throws", [] { throw std::runtime_error("boom"); }));
    ASSERT_TRUE(plat::StartWorker("unknown", [] { throw 42; }));
    EXPECT_TRUE(plat::WaitWorkers(testwait::kBoundMs));  // both ended (and were logged), none lost
    ASSERT_TRUE(plat::StartWorker("blocked", [&] {
        while (!release) QThread::msleep(5);
        plat::RunOnUi(&ctx, [&] { ranOnUi = plat::IsUiThread(); });
    }));
    EXPECT_FALSE(plat::WaitWorkers(100));  // bounded: one is still blocked
    EXPECT_EQ(plat::LiveWorkers(), 1);
    release = true;
    EXPECT_TRUE(plat::WaitWorkers(testwait::kBoundMs));
    EXPECT_EQ(plat::LiveWorkers(), 0);
    EXPECT_TRUE(PumpUntil([&] { return ranOnUi.load(); }));
}

// A worker's sleep (a finished tip held for a while) ends at the program's stop, and is never begun after it.
TEST_F(WindowTest, AWorkersSleepEndsAtTheProgramsStop)
{
    std::atomic<int> slept{-1};
    ASSERT_TRUE(plat::StartWorker("sleeper", [&] { slept = plat::SleepUnlessStopped(24 * 3600 * 1000) ? 1 : 0; }));
    EXPECT_EQ(plat::LiveWorkers(), 1);
    plat::RequestStop();
    EXPECT_TRUE(plat::WaitWorkers(testwait::kBoundMs));
    EXPECT_EQ(slept.load(), 0);
    EXPECT_FALSE(plat::SleepUnlessStopped(24 * 3600 * 1000));
    plat::ResetStopForTests();
    EXPECT_TRUE(plat::SleepUnlessStopped(0));
}

// A worker's pause of an hour for its job's stop ends when that stop is set: the stop wakes it. Another
// job's stop wakes it too, to ask its own stop once more, and it sleeps on; its stop is asked only when
// something woke it, never in turns. The program's stop ends such a pause as well, and a stop set
// before the pause ends it at once.
TEST_F(WindowTest, AWorkersPauseEndsAtItsJobsStopOrTheProgramsStop)
{
    constexpr int kHour = 3600 * 1000;
    plat::StopFlag mine, other;
    std::atomic<int> asked{0}, slept{-1};
    const auto pause = [&] {
        slept = plat::SleepUnlessStopped(kHour, [&] {
            ++asked;
            return mine.IsSet();
        }) ? 1 : 0;
    };
    // Whatever fails, no pause outlives the test.
    struct Ended {
        ~Ended()
        {
            plat::RequestStop();
            plat::WaitWorkers(testwait::kBoundMs);
            plat::ResetStopForTests();
        }
    } ended;
    ASSERT_TRUE(plat::StartWorker("pause", pause));
    ASSERT_TRUE(WaitFor([&] { return asked.load() >= 1; }));
    other.Set();
    ASSERT_TRUE(WaitFor([&] { return asked.load() >= 2; }));
    EXPECT_EQ(slept.load(), -1);  // asked again, and asleep again
    mine.Set();
    EXPECT_TRUE(plat::WaitWorkers(testwait::kBoundMs));
    EXPECT_EQ(slept.load(), 0);
    EXPECT_EQ(asked.load(), 3);  // before the pause and at each of the two wakes

    // Set before the pause: it does not sleep.
    asked = 0;
    pause();
    EXPECT_EQ(slept.load(), 0);
    EXPECT_EQ(asked.load(), 1);

    // The program's stop, the job's not set.
    mine.Clear();
    slept = -1;
    ASSERT_TRUE(plat::StartWorker("pause", pause));
    ASSERT_TRUE(WaitFor([&] { return asked.load() >= 2; }));
    plat::RequestStop();
    EXPECT_TRUE(plat::WaitWorkers(testwait::kBoundMs));
    EXPECT_EQ(slept.load(), 0);
}

TEST_F(WindowTest, WorkerThreadsAreReusedWithoutCountingTheParkedOnes)
{
    // Two bursts wider than the parked threads: every job runs once, the count follows the jobs, and
    // a job's captures are released before it counts as ended.
    for (int burst = 0; burst < 2; ++burst) {
        std::atomic<int> ran{0};
        std::atomic<bool> release{false};
        auto held = std::make_shared<int>(0);
        for (int i = 0; i < 12; ++i)
            ASSERT_TRUE(plat::StartWorker("burst", [&, held] {
                while (!release) QThread::msleep(1);
                ++ran;
            }));
        EXPECT_EQ(plat::LiveWorkers(), 12);
        release = true;
        ASSERT_TRUE(plat::WaitWorkers(testwait::kBoundMs));
        EXPECT_EQ(ran.load(), 12);
        EXPECT_EQ(held.use_count(), 1);
        EXPECT_EQ(plat::LiveWorkers(), 0);  // threads parked for the next burst are not workers
    }
}

TEST_F(WindowTest, RunOnUiDropsTheCallWhenItsContextIsGone)
{
    bool ran = false;
    auto* ctx = new QObject;
    plat::RunOnUi(ctx, [&] { ran = true; });
    delete ctx;
    QCoreApplication::processEvents();
    EXPECT_FALSE(ran);
}

TEST_F(WindowTest, FontsByFaceAndHeightUseInstalledSubstitutes)
{
    QFont song = plat::MakeFont("宋体", -14);
    EXPECT_EQ(song.pixelSize(), 14);
    EXPECT_EQ(QFontInfo(song).family(), "WenQuanYi Micro Hei");

    QFont arial = plat::MakeFont("Arial", 28, 700);  // cell height 28
    EXPECT_EQ(QFontInfo(arial).family(), "Liberation Sans");
    EXPECT_TRUE(QFontInfo(arial).bold());
    EXPECT_LT(arial.pixelSize(), 28);
    EXPECT_NEAR(QFontMetrics(arial).height(), 28, 1);

    EXPECT_EQ(QFontInfo(plat::MakeFont("Tahoma", -14)).family(), "Liberation Sans");
}

TEST_F(WindowTest, SingleInstanceLockIsExclusiveAndTakesOverADeadHoldersLock)
{
    QString name = QStringLiteral("orv-lock-test-%1").arg(::getpid());
    {
        plat::SingleInstance first(name);
        ASSERT_TRUE(first.TryLock());
        plat::SingleInstance second(name);
        EXPECT_FALSE(second.TryLock());
        EXPECT_TRUE(second.HeldByAnother());
    }
    pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {  // holds the lock and dies without releasing it
        auto* held = new plat::SingleInstance(name);
        ::_exit(held->TryLock() ? 0 : 1);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    ASSERT_TRUE(QFile::exists(plat::SingleInstance::LockPath(name)));  // left behind
    plat::SingleInstance next(name);
    EXPECT_TRUE(next.TryLock());
}

// A start killed between making the lock file and writing it leaves the file empty: the next start
// takes it over, unless a live process holds it (one that has just made it and writes it now).
TEST_F(WindowTest, SingleInstanceLockLeftEmptyByAKilledStartIsTakenOverUnlessALiveProcessHoldsIt)
{
    const QByteArray saved = qgetenv("XDG_RUNTIME_DIR");
    TempDir session;
    qputenv("XDG_RUNTIME_DIR", QByteArray::fromStdString(session.Path()));
    const QString name = QStringLiteral("orv-empty-lock-test-%1").arg(::getpid());
    const QByteArray path = QFile::encodeName(plat::SingleInstance::LockPath(name));
    for (const bool held : {true, false}) {
        SCOPED_TRACE(held ? "held" : "left");
        const int fd = ::open(path.constData(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
        ASSERT_GE(fd, 0);
        if (held) ASSERT_EQ(::flock(fd, LOCK_EX | LOCK_NB), 0);
        else ::close(fd);
        plat::SingleInstance next(name);
        EXPECT_EQ(next.TryLock(), !held);
        EXPECT_EQ(next.HeldByAnother(), held);
        if (held) {
            ::close(fd);
            ::unlink(path.constData());
        }
    }
    if (saved.isNull()) qunsetenv("XDG_RUNTIME_DIR");
    else qputenv("XDG_RUNTIME_DIR", saved);
}

TEST_F(WindowTest, SingleInstanceLockLivesInTheUsersRuntimeFolder)
{
    const QByteArray saved = qgetenv("XDG_RUNTIME_DIR");
    TempDir session;  // mkdtemp: the user's own, mode 0700, as a session's runtime folder is
    qputenv("XDG_RUNTIME_DIR", QByteArray::fromStdString(session.Path()));
    EXPECT_EQ(plat::SingleInstance::LockPath("Prog"), QString::fromStdString(session.File("Prog.lock")));

    // Without a session folder: a private folder of the user's, never the shared temporary folder.
    qunsetenv("XDG_RUNTIME_DIR");
    const QFileInfo folder(QFileInfo(plat::SingleInstance::LockPath("Prog")).path());
    EXPECT_NE(folder.absoluteFilePath(), QFileInfo(QDir::tempPath()).absoluteFilePath());
    EXPECT_TRUE(folder.isDir());
    EXPECT_EQ(folder.ownerId(), ::getuid());
    EXPECT_EQ(folder.permissions() & (QFile::ReadGroup | QFile::WriteGroup | QFile::ReadOther | QFile::WriteOther),
              QFile::Permissions());
    if (saved.isNull()) qunsetenv("XDG_RUNTIME_DIR");
    else qputenv("XDG_RUNTIME_DIR", saved);
}

struct Flaky {
    static inline int attempts = 0;
    Flaky()
    {
        if (++attempts == 1) throw std::runtime_error("first construction fails");
    }
};
class PageLike : public plat::Window, public TSingleton<PageLike> {};

TEST_F(WindowTest, SingletonsKeepOneAddressRetryAFailedConstructionAndLeaveWidgetsToTheirParent)
{
    EXPECT_THROW(TSingleton<Flaky>::GetInstance(), std::runtime_error);
    Flaky* f = TSingleton<Flaky>::GetInstance();
    EXPECT_EQ(f, TSingleton<Flaky>::GetInstance());
    EXPECT_EQ(Flaky::attempts, 2);

    auto* parent = new QWidget;
    PageLike* page = TSingleton<PageLike>::GetInstance();
    EXPECT_EQ(page, TSingleton<PageLike>::GetInstance());
    page->Create(parent);
    delete parent;  // deletes the page; nothing is destroyed again at exit
}

TEST_F(WindowTest, DisplaySizeIsThePrimaryScreen)
{
    QSize s = plat::DisplaySize();
    EXPECT_EQ(s, QGuiApplication::primaryScreen()->geometry().size());
}

// A picture is read once, whichever threads ask for it at the same time; a preload's worker leaves
// its pictures in the cache.
TEST_F(WindowTest, PicturesAreReadOnceWhateverThreadsAskAndPreloadsFillTheCache)
{
    plat::PreloadPictures({617, 618}, {623});
    ASSERT_TRUE(plat::WaitWorkers(testwait::kBoundMs));
    std::vector<qint64> keys(8);
    std::vector<std::thread> askers;
    for (size_t i = 0; i < keys.size(); ++i)
        askers.emplace_back([&keys, i] { keys[i] = plat::Bitmap(i % 2 ? 612 : 611).cacheKey(); });
    for (std::thread& t : askers) t.join();
    for (size_t i = 2; i < keys.size(); ++i) EXPECT_EQ(keys[i], keys[i % 2]) << i;
    EXPECT_NE(keys[0], keys[1]);
    const QImage preloaded = plat::Bitmap(617);
    ASSERT_FALSE(preloaded.isNull());
    EXPECT_EQ(plat::Bitmap(617).cacheKey(), preloaded.cacheKey());
    EXPECT_EQ(preloaded.format(), QImage::Format_ARGB32);
    EXPECT_FALSE(plat::Png(623).isNull());
    EXPECT_TRUE(plat::Png(999999).isNull());
}

}  // namespace
