// The Wayland clipboard against a real compositor (headless sway, see with_sway.sh): what
// other programs copy is read whole before it is announced, the program's own text is
// pasted by them, and hostile owners neither stall the event loop nor fill the memory.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QTimer>

#include <cstdlib>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "WaylandClipboard.h"
#include "WaylandConnection.h"
#include "shell/WinConst.h"

namespace kestrio::wayland {
namespace {

QCoreApplication& App() {
    static int argc = 1;
    static char name[] = "clipboard-reader-test";
    static char* argv[] = {name, nullptr};
    // Never destroyed: the tests' statics may outlive it otherwise.
    static auto* app = new QCoreApplication(argc, argv);
    return *app;
}

class ClipboardReader : public ::testing::Test {
protected:
    void SetUp() override {
        App();
        connection = WaylandConnection::Connect();
        ASSERT_TRUE(connection) << "no Wayland compositor (run under with_sway.sh)";
        ASSERT_TRUE(connection->DataControl()) << "the compositor has no data-control";
        clipboard = std::make_unique<WaylandClipboard>(*connection, [this] { ++announced; });
        ASSERT_TRUE(clipboard->Available());
        // The loop's pulse: the longest it went without turning, while a test ran.
        pulse.setInterval(10);
        QObject::connect(&pulse, &QTimer::timeout, [this] {
            if (sincePulse.isValid()) {
                longestStallMs = std::max<qint64>(longestStallMs, sincePulse.elapsed());
            }
            sincePulse.restart();
            largestRead = std::max(largestRead, clipboard->ReadBytes());
        });
        pulse.start();
    }

    void TearDown() override {
        for (auto& process : processes) {
            process->kill();
            process->waitForFinished(2000);
        }
        processes.clear();
        clipboard.reset();
        connection.reset();
    }

    bool WaitFor(const std::function<bool()>& done, int limitMs = 10000) {
        QElapsedTimer timer;
        timer.start();
        while (!done() && timer.elapsed() < limitMs) {
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 20);
        }
        return done();
    }

    QProcess& Start(const QString& program, const QStringList& arguments) {
        processes.push_back(std::make_unique<QProcess>());
        QProcess& process = *processes.back();
        process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        process.start(program, arguments);
        EXPECT_TRUE(process.waitForStarted(5000)) << program.toStdString();
        return process;
    }

    // wl-copy, kept in the foreground: ending it ends the owner.
    QProcess& WlCopy(const std::string& text) {
        return Start("wl-copy", {"--foreground", QString::fromStdString(text)});
    }

    QProcess& Owner(const QString& mode, const QString& argument = {}) {
        const char* path = std::getenv("KESTRIO_WL_OWNER");
        QStringList arguments = {mode};
        if (!argument.isEmpty()) {
            arguments << argument;
        }
        QProcess& process = Start(path ? path : "kestrio_wl_owner", arguments);
        // "ready": the selection is set.
        WaitFor([&] { return process.canReadLine() || process.state() != QProcess::Running; });
        return process;
    }

    // What another program pastes, read while the loop runs (the program may be serving it).
    std::optional<std::string> Paste(const QString& type = {}) {
        QStringList arguments = {"--no-newline"};
        if (!type.isEmpty()) {
            arguments << "--type" << type;
        }
        QProcess& paste = Start("wl-paste", arguments);
        if (!WaitFor([&] { return paste.state() == QProcess::NotRunning; })) {
            return std::nullopt;
        }
        if (paste.exitStatus() != QProcess::NormalExit || paste.exitCode() != 0) {
            return std::nullopt;
        }
        return paste.readAllStandardOutput().toStdString();
    }

    // The text the program reads, as its capture does.
    std::optional<std::string> ReadText() {
        if (!clipboard->Open(true)) {
            return std::nullopt;
        }
        std::optional<std::string> text;
        if (const ClipboardHandle handle = clipboard->GetData(Cf::Text)) {
            if (std::optional<SharedText> locked = clipboard->Lock(handle)) {
                text = std::string(locked->Utf8Bytes());
            }
        }
        clipboard->Close();
        return text;
    }

    bool ReadsText(const std::string& want) { return ReadText() == want; }

    std::unique_ptr<WaylandConnection> connection;
    std::unique_ptr<WaylandClipboard> clipboard;
    int announced = 0;
    QTimer pulse;
    QElapsedTimer sincePulse;
    qint64 longestStallMs = 0;
    size_t largestRead = 0;
    std::vector<std::unique_ptr<QProcess>> processes;
};

const std::string kNonLatin = "Grüße, 世界 — ✓\r\nzweite Zeile\r\n";

TEST_F(ClipboardReader, ATextIsAnnouncedOnceItIsWhole) {
    WlCopy(kNonLatin);
    ASSERT_TRUE(WaitFor([&] { return announced > 0 && !clipboard->Reading(); }));
    EXPECT_EQ(announced, 1);
    EXPECT_EQ(ReadText(), kNonLatin);
    ASSERT_TRUE(clipboard->Open(true));
    EXPECT_EQ(clipboard->NextFormat(0), Cf::Text);
    EXPECT_FALSE(clipboard->IsFormatAvailable(Cf::HDrop));
    clipboard->Close();
}

TEST_F(ClipboardReader, TheProgramsTextIsPastedByOthersAndAnnouncedOnce) {
    ASSERT_TRUE(clipboard->Open(false));
    clipboard->Empty();
    clipboard->SetData(Cf::Text, SharedText::Utf8(kNonLatin));
    clipboard->Close();
    // It reads back at once, and its coming back as the selection is one change.
    EXPECT_EQ(ReadText(), kNonLatin);
    ASSERT_TRUE(WaitFor([&] { return announced == 1; }));
    EXPECT_EQ(Paste(), kNonLatin);
    EXPECT_EQ(Paste("text/plain"), kNonLatin);
    EXPECT_EQ(Paste("UTF8_STRING"), kNonLatin);
    EXPECT_TRUE(clipboard->Owning());
    EXPECT_EQ(clipboard->OffersSeen(), 0u);

    // A big text goes in pieces, with the loop turning in between.
    const std::string big(8 << 20, 'b');
    ASSERT_TRUE(clipboard->Open(false));
    clipboard->Empty();
    clipboard->SetData(Cf::Text, SharedText::Utf8(big));
    clipboard->Close();
    EXPECT_EQ(Paste(), big);
}

// Any bytes copied as text are read as they are, zero bytes and bytes that are not UTF-8
// included, and served back as them to one program after another.
TEST_F(ClipboardReader, TextsAreReadAndServedByteForByte) {
    const auto bytes = [](std::string_view text) { return std::string(text); };
    struct Case {
        const char* type;
        std::string copied;
        std::string text;  // as read, UTF-8
    };
    const std::string mixture =
        "A\x80"
        "B|\xC3|\xC0\xAF|\xED\xA0\x80|\xFE\xFF|end";
    const std::string nuls = bytes({"before NUL\0after first NUL\0after second NUL", 43});
    const std::string compound = "Gr\374\337e \033-L\277\340\330\322\325\342\033-A end";
    const Case cases[] = {
        {"text/plain;charset=utf-8", "caf\xE9", "caf\xE9"},
        {"text/plain;charset=utf-8", "caf\xE8", "caf\xE8"},
        {"text/plain;charset=utf-8", "x\xC0\xAFy", "x\xC0\xAFy"},
        {"text/plain;charset=utf-8", "x\xFF\xFEy", "x\xFF\xFEy"},
        {"text/plain;charset=utf-8", mixture, mixture},
        {"text/plain;charset=utf-8", nuls, nuls},
        {"text/plain;charset=utf-8", bytes({"\0first", 6}), bytes({"\0first", 6})},
        {"text/plain;charset=utf-8", bytes({"last\0", 5}), bytes({"last\0", 5})},
        {"text/plain;charset=utf-8", kNonLatin, kNonLatin},
        {"UTF8_STRING", mixture, mixture},
        {"COMPOUND_TEXT", compound,
         "Gr\xC3\xBC\xC3\x9F"
         "e \xD0\x9F\xD1\x80\xD0\xB8\xD0\xB2\xD0\xB5\xD1\x82 end"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.type) + " " + c.copied);
        QProcess& copy = Start("wl-copy", {"--foreground", "--type", c.type});
        copy.write(c.copied.data(), static_cast<qint64>(c.copied.size()));
        copy.closeWriteChannel();
        // The program's own write of the case before may be announced meanwhile: what counts
        // is that the offer is read as these bytes.
        EXPECT_TRUE(WaitFor([&] { return ReadsText(c.text); })) << ReadText().value_or("none");
        ASSERT_TRUE(clipboard->Open(false));
        clipboard->Empty();
        clipboard->SetData(Cf::Text, SharedText::Utf8(c.text));
        clipboard->Close();
        ASSERT_TRUE(WaitFor([&] { return clipboard->Owning(); }));
        EXPECT_EQ(Paste(), c.text);
        EXPECT_EQ(Paste("UTF8_STRING"), c.text);
    }
}

TEST_F(ClipboardReader, ATextOutlivesItsOwnerSilently) {
    QProcess& owner = WlCopy("kept after its owner");
    ASSERT_TRUE(WaitFor([&] { return announced == 1 && !clipboard->Reading(); }));
    owner.kill();
    ASSERT_TRUE(WaitFor([&] { return clipboard->Owning(); }));
    // Give the take-over's own offer time to come back: it must not be announced.
    ASSERT_EQ(Paste(), "kept after its owner");
    EXPECT_EQ(announced, 1);
    EXPECT_EQ(ReadText(), "kept after its owner");
}

TEST_F(ClipboardReader, FileListsAreFilesAndSecretsAreNeitherReadNorAnnounced) {
    Owner("files", "file:///tmp/a%20b.txt\r\nfile:///tmp/c\r\n");
    ASSERT_TRUE(WaitFor([&] { return announced == 1 && !clipboard->Reading(); }));
    ASSERT_TRUE(clipboard->Open(true));
    EXPECT_FALSE(clipboard->IsFormatAvailable(Cf::Text));
    const ClipboardHandle drop = clipboard->GetData(Cf::HDrop);
    ASSERT_EQ(clipboard->FileCount(drop), 2u);
    EXPECT_EQ(clipboard->FileName(drop, 0, 512), u"/tmp/a b.txt");
    EXPECT_EQ(clipboard->FileName(drop, 1, 512), u"/tmp/c");
    clipboard->Close();

    Owner("secret", "hunter2");
    ASSERT_TRUE(WaitFor([&] { return clipboard->OffersSeen() == 2 && !clipboard->Reading(); }));
    EXPECT_EQ(announced, 1);
    ASSERT_TRUE(clipboard->Open(true));
    EXPECT_TRUE(clipboard->IsFormatAvailable(Cf::HDrop));
    clipboard->Close();
}

struct Hostile {
    const char* mode;
    const char* argument;
    bool givenUp;  // the change is announced with a clipboard that does not open
    bool tooBig;   // the change is announced with a text too big to take
};

class HostileOwners : public ClipboardReader, public ::testing::WithParamInterface<Hostile> {};

TEST_P(HostileOwners, NeitherStallTheLoopNorFillTheMemoryAndTheNextCopyIsFiled) {
    const Hostile& hostile = GetParam();
    clipboard->stallLimit = std::chrono::milliseconds(1500);
    clipboard->sizeLimit = size_t{16} << 20;
    Owner(hostile.mode, hostile.argument);
    ASSERT_TRUE(WaitFor([&] { return clipboard->OffersSeen() == 1; }));
    ASSERT_TRUE(WaitFor([&] { return !clipboard->Reading(); }));
    if (hostile.givenUp) {
        EXPECT_EQ(announced, 1);
        EXPECT_FALSE(clipboard->Open(true));
    }
    if (hostile.tooBig) {
        EXPECT_EQ(announced, 1);
        ASSERT_TRUE(clipboard->Open(true));
        const ClipboardHandle handle = clipboard->GetData(Cf::Text);
        EXPECT_GT(clipboard->Size(handle), kLargestText);
        EXPECT_FALSE(clipboard->Lock(handle));
        clipboard->Close();
    }

    WlCopy("the next copy");
    ASSERT_TRUE(WaitFor([&] { return ReadsText("the next copy"); }));
    // A read that waited for its owner would hold the loop for the whole stall limit.
    EXPECT_LT(longestStallMs, 750) << "the event loop stood still";
    EXPECT_LE(largestRead, clipboard->sizeLimit);
    std::printf("[ %s ] longest stall of the loop: %lld ms, most bytes held: %zu\n", hostile.mode,
                static_cast<long long>(longestStallMs), largestRead);
}

INSTANTIATE_TEST_SUITE_P(Cases, HostileOwners,
                         ::testing::Values(Hostile{"hang", "", true, false},
                                           Hostile{"endless", "", false, true},
                                           Hostile{"mimes", "1000", false, false},
                                           Hostile{"midway", "half of it is lost", false, false}),
                         [](const ::testing::TestParamInfo<Hostile>& info) {
                             return std::string(info.param.mode);
                         });

TEST_F(ClipboardReader, AFloodOfTypesIsKeptBoundedAndTheTextStillRead) {
    clipboard->mimeLimit = 64;
    Owner("mimes", "1000");
    ASSERT_TRUE(WaitFor([&] { return announced == 1 && !clipboard->Reading(); }));
    EXPECT_EQ(ReadText(), "offered with 1000 types");
    ASSERT_TRUE(clipboard->Open(true));
    size_t formats = 0;
    for (uint32_t f = clipboard->NextFormat(0); f != 0; f = clipboard->NextFormat(f)) {
        ++formats;
    }
    clipboard->Close();
    EXPECT_GT(formats, 2u);
    EXPECT_LE(formats, 64u + 2u);
}

}  // namespace
}  // namespace kestrio::wayland
