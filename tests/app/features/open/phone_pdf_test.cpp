// The phone PDF client with no renderer (the desktop's normal state) and with
// a renderer played by the test on the channel.
#include "features/open/phone_pdf.h"
#include "features/open/phone_pdf_errors.h"
#include "platform/channels/method_channel_registry.h"
#include "platform/channels/platform_channel_error.h"
#include "support/qt_printers.h"
#include "support/run_task.h"

#include <QVariantMap>

#include <gtest/gtest.h>

namespace kestrova {
namespace {

using testing::runTask;

class PhonePdfTest : public ::testing::Test {
protected:
    // What the renderer's reading of a streamed file answers.
    QCoro::Task<QVariant> readBack(qint64 stream, qint64 offset, qint64 length)
    {
        // The handler is looked up on every read, so it reflects what PhonePdf has registered at
        // that moment; an empty handler means PhonePdf is not answering renderer calls, and
        // throwing turns that into a test failure instead of a call through an empty function.
        const MethodCallHandler handler = incoming.handlerFor(PhonePdf::channelName);
        if (!handler)
            throw std::runtime_error("no handler of renderer calls");
        // The arguments are what the renderer sends when it reads a streamed file: the stream id,
        // the byte offset and the number of bytes.
        MethodCall call{"readBlock", QVariantMap{{"stream", stream}, {"offset", offset}, {"length", length}}};
        auto answering = handler(std::move(call));
        co_return co_await std::move(answering);
    }

    // The test installs a handler here to play the renderer that answers PhonePdf's own calls.
    MethodChannelRegistry outgoing;
    // PhonePdf registers its handler of the renderer's calls here, and readBack calls that handler
    // directly.
    MethodChannelRegistry incoming;
    PhonePdf phonePdf{outgoing, incoming};
    // Filled only by the scripted renderer of the streaming test, in the order the calls arrive.
    QList<MethodCall> calls;
};

TEST_F(PhonePdfTest, WithoutARendererNothingOpens)
{
    // With no handler on the outgoing channel, streamSupported answers false, while open and
    // openStream each throw their own unavailability failure.
    EXPECT_FALSE(runTask(phonePdf.streamSupported()));
    EXPECT_THROW(runTask(phonePdf.open("/tmp/a.pdf")), PhonePdfUnavailable);
    EXPECT_THROW(runTask(phonePdf.openStream([](qint64, qint64) -> QCoro::Task<QByteArray> { co_return {}; }, 10)),
                 PdfStreamUnavailable);
    // No stream was opened, so none of the ids 1 to 4 has a reader.
    for (qint64 stream = 1; stream < 5; ++stream)
        EXPECT_FALSE(phonePdf.hasReader(stream));
}

TEST_F(PhonePdfTest, TheRenderersCodesBecomeFailuresOfTheirOwn)
{
    QString code;
    // The throw comes before the co_return, so every open fails with whatever code the test last
    // set; the co_return only makes the lambda a coroutine.
    outgoing.setHandler(PhonePdf::channelName, [&](MethodCall) -> QCoro::Task<QVariant> {
        throw PlatformChannelError(code, "refused");
        co_return {};
    });
    // Gives the message of whatever escapes open, or "opened" if nothing does, so each case is one
    // string comparison.
    const auto failureOf = [&](const QString &answer) -> std::string {
        code = answer;
        try {
            runTask(phonePdf.open("/tmp/a.pdf", "secret"));
        } catch (const std::exception &error) {
            return error.what();
        }
        return "opened";
    };
    EXPECT_EQ(failureOf("password-required"), "PdfPasswordRequired");
    EXPECT_EQ(failureOf("encrypted-unsupported"), "PdfEncryptedUnsupported");
    EXPECT_EQ(failureOf("not-a-pdf"), "PdfNotAPdf");
    EXPECT_EQ(failureOf("io"), "PdfUnreadable");
    EXPECT_EQ(failureOf("stream-unavailable"), "PdfStreamUnavailable");
    // A code with no failure of its own keeps the code and the renderer's message joined by ": ".
    EXPECT_EQ(failureOf("weird"), "weird: refused");
}

TEST_F(PhonePdfTest, AStreamedDocumentIsReadBackUntilItCloses)
{
    qint64 stream = 0;
    // The scripted renderer records every call and keeps the stream id PhonePdf chose in
    // openStream, so readBack can later read that same stream.
    outgoing.setHandler(PhonePdf::channelName, [&](MethodCall call) -> QCoro::Task<QVariant> {
        calls << call;
        const QVariantMap arguments = call.arguments.toMap();
        if (call.method == "streamSupported")
            co_return true;
        if (call.method == "openStream") {
            stream = arguments.value("stream").toLongLong();
            co_return QVariantMap{{"id", 7}, {"pageCount", 3}};
        }
        if (call.method == "pageSize")
            co_return QVariantMap{{"width", 595}, {"height", 841.5}};
        if (call.method == "render")
            co_return QByteArray("png");
        // Methods not scripted here, such as close, answer an empty value.
        co_return QVariant();
    });
    EXPECT_TRUE(runTask(phonePdf.streamSupported()));
    const QByteArray file = "%PDF-1.7 the whole file";
    auto document = runTask(phonePdf.openStream(
        [file](qint64 offset, qint64 length) -> QCoro::Task<QByteArray> { co_return file.mid(offset, length); },
        file.size()));
    EXPECT_EQ(document->id(), 7);
    EXPECT_EQ(document->pageCount(), 3);
    // The last call is openStream, carrying the stream id, the file's total size and a block size
    // of 524288 bytes.
    EXPECT_EQ(calls.last().arguments.toMap(),
              QVariantMap({{"stream", stream}, {"size", qint64(file.size())}, {"blockSize", qint64(524288)}}));

    // Offsets 0 to 7 hold "%PDF-1.7" and offset 8 the space, so 3 bytes from offset 9 are "the".
    EXPECT_EQ(runTask(readBack(stream, 9, 3)).toByteArray(), "the");
    EXPECT_EQ(runTask(document->pageSize(1)), QSizeF(595, 841.5));
    EXPECT_EQ(runTask(document->render(0, 100, 140)), "png");

    runTask(document->close());
    runTask(document->close());
    // The second close sends nothing: exactly one close reaches the renderer.
    EXPECT_EQ(std::count_if(calls.cbegin(), calls.cend(), [](const MethodCall &call) { return call.method == "close"; }), 1);
    try {
        // Once closed, the stream's reader is gone and the renderer's read fails with the code
        // "closed".
        runTask(readBack(stream, 0, 4));
        ADD_FAILURE() << "a closed stream was read";
    } catch (const PlatformChannelError &error) {
        EXPECT_EQ(error.code(), "closed");
    }
}

} // namespace
} // namespace kestrova
