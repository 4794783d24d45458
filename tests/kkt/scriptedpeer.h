#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QList>

#include <atomic>
#include <mutex>
#include <thread>

// A tiny driver stand-in for framing edge cases: a loopback TCP server on its own thread that plays back a
// script of steps. Every wait inside is bounded, so a wrong client ends in a test failure, never a hang.
class ScriptedPeer {
public:
    struct Step {
        enum Kind {
            Reply,     // read one request, answer with `data` framed by its length
            ReplyRaw,  // read one request, answer with `data` exactly as given
            SendRaw,   // send `data` as given without reading a request
            Close,     // read one request, then close the connection
            Silent,    // read one request and never answer
            Accept,    // wait for the next connection
            HangUp,    // close the connection without reading
            Pause,     // wait `data` milliseconds (as decimal text) without reading
        };
        Kind kind = Reply;
        QByteArray data;
    };

    static Step reply(const QJsonObject& response);
    static Step replyText(const QByteArray& body) { return {Step::Reply, body}; }
    static Step replyRaw(const QByteArray& bytes) { return {Step::ReplyRaw, bytes}; }
    static Step sendRaw(const QByteArray& bytes) { return {Step::SendRaw, bytes}; }
    static Step close() { return {Step::Close, {}}; }
    static Step silent() { return {Step::Silent, {}}; }
    static Step accept() { return {Step::Accept, {}}; }
    static Step hangUp() { return {Step::HangUp, {}}; }
    static Step pause(int ms) { return {Step::Pause, QByteArray::number(ms)}; }

    static QByteArray frame(const QByteArray& body);

    explicit ScriptedPeer(QList<Step> steps);
    ~ScriptedPeer();
    ScriptedPeer(const ScriptedPeer&) = delete;
    ScriptedPeer& operator=(const ScriptedPeer&) = delete;

    quint16 port() const { return m_port; }
    // Request bodies in the order they arrived, and every byte received.
    QList<QByteArray> requests() const;
    QByteArray received() const;
    // Requests parsed as JSON objects.
    QList<QJsonObject> requestObjects() const;
    QJsonObject lastRequest() const;

private:
    void run(QList<Step> steps);

    std::thread m_thread;
    std::atomic_bool m_stop{false};
    quint16 m_port = 0;
    mutable std::mutex m_mutex;
    QList<QByteArray> m_requests;
    QByteArray m_received;
};
