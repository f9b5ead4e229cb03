// SPDX-License-Identifier: Apache-2.0
// HTTP to a device of the home network against a loopback server that
// answers as a router would, and as a hostile one would: oversize and endless
// bodies, 1xx answers, a redirect, a peer that drips or stays silent.
#include "platform/http_fetch.h"

#include <QElapsedTimer>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>
#include <QtTest>

using platform::HttpFetch;
using Outcome = HttpFetch::Outcome;

Q_DECLARE_METATYPE(HttpFetch::Outcome)

namespace {

// What the server does once the request is in: write the answer, then close,
// hold the connection open, pump an endless plain or chunked body, or drip it
// one byte every 50 ms.
enum class After { Close, Hold, Endless, EndlessChunked, Drip };

class ScriptedServer : public QObject {
public:
    ScriptedServer(const QByteArray& answer, After after) : answer_(answer), after_(after)
    {
        server_.listen(QHostAddress::LocalHost);
        connect(&server_, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket* peer = server_.nextPendingConnection()) {
                connect(peer, &QTcpSocket::readyRead, this, [this, peer] { onRequest(peer); });
            }
        });
    }
    quint16 port() const { return server_.serverPort(); }
    QByteArray request;

private:
    void onRequest(QTcpSocket* peer)
    {
        request += peer->readAll();
        const int end = request.indexOf("\r\n\r\n");
        if (end < 0 || peer->property("answered").toBool())
            return;
        const int length = request.mid(0, end).toLower().contains("content-length:")
            ? request.mid(request.toLower().indexOf("content-length:") + 15).split('\r').first().trimmed().toInt()
            : 0;
        if (request.size() < end + 4 + length)
            return;
        peer->setProperty("answered", true);
        peer->write(answer_);
        if (after_ == After::Close) {
            peer->disconnectFromHost();
            return;
        }
        if (after_ == After::Hold)
            return;
        auto* pump = new QTimer(peer);
        const QByteArray block = after_ == After::EndlessChunked
            ? QByteArray("4000\r\n") + QByteArray(0x4000, 'x') + "\r\n"
            : after_ == After::Drip ? QByteArray("x") : QByteArray(0x4000, 'x');
        connect(pump, &QTimer::timeout, peer, [peer, block] {
            if (peer->isOpen() && peer->bytesToWrite() < 256 * 1024)
                peer->write(block);
        });
        pump->start(after_ == After::Drip ? 50 : 0);
    }

    QTcpServer server_;
    QByteArray answer_;
    After after_;
};

QByteArray Answer(const QByteArray& statusLine, const QByteArray& body)
{
    return statusLine + "\r\nContent-Length: " + QByteArray::number(body.size()) + "\r\n\r\n" + body;
}

}  // namespace

class TestHttpFetch : public QObject {
    Q_OBJECT
private slots:
    void answers_data();
    void answers();
    void soapPost();
    void stopAbortsPending();
};

void TestHttpFetch::answers_data()
{
    QTest::addColumn<QByteArray>("answer");
    QTest::addColumn<int>("after");
    QTest::addColumn<int>("stallMs");
    QTest::addColumn<Outcome>("outcome");
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<int>("withinMs");

    const QByteArray cap(HttpFetch::kMaxAnswerBytes, 'd');
    const int close = int(After::Close);
    QTest::newRow("length") << Answer("HTTP/1.1 200 OK", "<root/>") << close << 0 << Outcome::Answered << 200
                            << QByteArray("<root/>") << 2000;
    QTest::newRow("chunked") << QByteArray("HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n"
                                           "5\r\nhello\r\n6;x=y\r\n world\r\n0\r\n\r\n")
                             << int(After::Hold) << 0 << Outcome::Answered << 200 << QByteArray("hello world") << 2000;
    QTest::newRow("to the close") << QByteArray("HTTP/1.0 200 OK\r\n\r\nuntil close") << close << 0
                                  << Outcome::Answered << 200 << QByteArray("until close") << 2000;
    QTest::newRow("1xx before the answer")
        << QByteArray("HTTP/1.1 100 Continue\r\n\r\n") + Answer("HTTP/1.1 200 OK", "ok") << close << 0
        << Outcome::Answered << 200 << QByteArray("ok") << 2000;
    QTest::newRow("exactly the cap") << Answer("HTTP/1.1 200 OK", cap) << close << 0 << Outcome::Answered << 200
                                     << cap << 2000;
    QTest::newRow("redirect is not followed")
        << QByteArray("HTTP/1.1 301 Moved\r\nLocation: /elsewhere\r\nContent-Length: 0\r\n\r\n")
        << close << 0 << Outcome::Refused << 301 << QByteArray() << 2000;
    QTest::newRow("server error keeps its body") << Answer("HTTP/1.1 500 Internal Server Error", "<Fault/>") << close
                                                 << 0 << Outcome::Refused << 500 << QByteArray("<Fault/>") << 2000;
    QTest::newRow("length announces more than the cap")
        << QByteArray("HTTP/1.1 200 OK\r\nContent-Length: 65537\r\n\r\nshort") << int(After::Hold) << 0
        << Outcome::TooLarge << 0 << QByteArray() << 1500;
    QTest::newRow("one byte over the cap, no length") << QByteArray("HTTP/1.0 200 OK\r\n\r\n") + cap + "x" << close
                                                      << 0 << Outcome::TooLarge << 0 << QByteArray() << 2000;
    QTest::newRow("endless body") << QByteArray("HTTP/1.0 200 OK\r\n\r\n") << int(After::Endless) << 0
                                  << Outcome::TooLarge << 0 << QByteArray() << 2000;
    QTest::newRow("endless chunked body")
        << QByteArray("HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n") << int(After::EndlessChunked) << 0
        << Outcome::TooLarge << 0 << QByteArray() << 2000;
    // One byte every 50 ms keeps the transfer alive: the deadline ends it.
    QTest::newRow("slow endless body") << QByteArray("HTTP/1.0 200 OK\r\n\r\n") << int(After::Drip) << 500
                                       << Outcome::TimedOut << 0 << QByteArray() << 2800;
    QTest::newRow("silent server") << QByteArray() << int(After::Hold) << 500 << Outcome::TimedOut << 0
                                   << QByteArray() << 1500;
    QTest::newRow("not HTTP") << QByteArray("SIP/2.0 200 OK\r\nContent-Length: 0\r\n\r\n") << close << 0
                              << Outcome::Failed << 0 << QByteArray() << 2000;
    QTest::newRow("body cut short") << QByteArray("HTTP/1.1 200 OK\r\nContent-Length: 10\r\n\r\nabc") << close << 0
                                    << Outcome::Failed << 0 << QByteArray() << 2000;
}

void TestHttpFetch::answers()
{
    QFETCH(QByteArray, answer);
    QFETCH(int, after);
    QFETCH(int, stallMs);
    QFETCH(Outcome, outcome);
    QFETCH(int, status);
    QFETCH(QByteArray, body);
    QFETCH(int, withinMs);
    ScriptedServer server(answer, After(after));
    HttpFetch fetch;
    QSignalSpy finished(&fetch, &HttpFetch::finished);
    QElapsedTimer clock;
    clock.start();
    fetch.get(QUrl(QStringLiteral("http://127.0.0.1:%1/rootDesc.xml").arg(server.port())), 2500, stallMs);
    QVERIFY(finished.wait(5000));
    const qint64 took = clock.elapsed();
    QCOMPARE(fetch.result().outcome, outcome);
    QCOMPARE(fetch.result().status, status);
    QCOMPARE(fetch.result().body, body);
    QVERIFY2(took <= withinMs, qPrintable(QStringLiteral("%1 ms").arg(took)));
    QVERIFY(!fetch.running());
    QCOMPARE(finished.size(), 1);
    // Only the one URL, never a redirect's target. Qt's HTTP client sends a
    // request again, at most three times, when a connection closes before a
    // valid answer began: bounded, and always the same request.
    const qsizetype requests = server.request.count("GET ");
    QVERIFY2(requests >= 1 && requests <= 4, qPrintable(QString::number(requests)));
    QCOMPARE(server.request.count("GET /rootDesc.xml HTTP/1.1\r\n"), requests);
}

// The SOAP call as a router expects it (UDA 1.1 section 3.2.1), and nothing
// that would make it a browser's: no cookie, no HTTP/2 upgrade, no compression,
// no credentials.
void TestHttpFetch::soapPost()
{
    ScriptedServer server(Answer("HTTP/1.1 200 OK", "<r/>"), After::Close);
    HttpFetch fetch;
    QSignalSpy finished(&fetch, &HttpFetch::finished);
    // A control URL with credentials in it: they are not sent.
    fetch.post(QUrl(QStringLiteral("http://admin:secret@127.0.0.1:%1/ctl/IPConn").arg(server.port())),
               "text/xml; charset=\"utf-8\"",
               {{"SOAPAction", "\"urn:schemas-upnp-org:service:WANIPConnection:1#GetExternalIPAddress\""}},
               "<s:Envelope/>", 2000);
    QVERIFY(finished.wait(3000));
    QCOMPARE(fetch.result().outcome, Outcome::Answered);
    const QByteArray r = server.request;
    QVERIFY2(r.startsWith("POST /ctl/IPConn HTTP/1.1\r\n"), r.constData());
    QVERIFY(r.contains(QStringLiteral("\r\nHost: 127.0.0.1:%1\r\n").arg(server.port()).toLatin1()));
    QVERIFY(r.contains("\r\nContent-Type: text/xml; charset=\"utf-8\"\r\n"));
    QVERIFY(r.contains("\r\nSOAPAction: \"urn:schemas-upnp-org:service:WANIPConnection:1#GetExternalIPAddress\"\r\n"));
    QVERIFY(r.contains("\r\nAccept-Encoding: identity\r\n"));
    QVERIFY(r.endsWith("\r\n\r\n<s:Envelope/>"));
    const QByteArray lower = r.toLower();
    QVERIFY(!lower.contains("\r\ncookie:") && !lower.contains("\r\nupgrade:") && !lower.contains("http2-settings"));
    QVERIFY(!lower.contains("\r\nauthorization:") && !lower.contains("secret"));
}

void TestHttpFetch::stopAbortsPending()
{
    QTcpServer server;
    QVERIFY(server.listen(QHostAddress::LocalHost));
    QTcpSocket* peer = nullptr;
    connect(&server, &QTcpServer::newConnection, this, [&] { peer = server.nextPendingConnection(); });
    HttpFetch fetch;
    QSignalSpy finished(&fetch, &HttpFetch::finished);
    fetch.get(QUrl(QStringLiteral("http://127.0.0.1:%1/").arg(server.serverPort())), 5000);
    QTRY_VERIFY_WITH_TIMEOUT(peer != nullptr && peer->bytesAvailable() > 0, 3000);
    QVERIFY(fetch.running());
    fetch.stop();
    QVERIFY(!fetch.running());
    // The connection goes away and no finished() follows.
    QTRY_COMPARE_WITH_TIMEOUT(peer->state(), QAbstractSocket::UnconnectedState, 3000);
    QTest::qWait(200);
    QCOMPARE(finished.size(), 0);
    QCOMPARE(fetch.result().outcome, Outcome::None);
}

QTEST_GUILESS_MAIN(TestHttpFetch)
#include "test_http_fetch.moc"
