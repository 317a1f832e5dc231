// Real peers for the HTTP, FTP, Gopher, news and SMTP tests, each started on
// 127.0.0.1 at a free port in a private folder and stopped with the object: a
// web server from the system (nginx), an FTP server (pyftpdlib) and a Gopher
// server (gophernicus) serving files, a news server (INN), an SMTP server
// (aiosmtpd) keeping what it receives, and scripted servers of our own for
// faulty replies.
#pragma once

#include <sys/types.h>

#include <map>
#include <string>
#include <vector>

// A child process, stopped (and waited for) with the object.
class ChildProcess {
  public:
    ChildProcess() = default;
    ~ChildProcess() { stop(); }
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;
    bool start(const std::vector<std::string>& argv);
    // True while the child has not ended.
    bool running();
    void stop();

  private:
    pid_t pid_ = -1;
};

// A private folder under /tmp, removed with the object.
class TempDir {
  public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const std::string& path() const { return path_; }
    // Writes `content` to the relative path `name`, making its folders.
    void write(const std::string& name, const std::string& content) const;
    std::string read(const std::string& name) const;

  private:
    std::string path_;
};

// True once a TCP connection to 127.0.0.1:port succeeds within `ms`.
bool WaitForPort(int port, int ms);
// A port that was free a moment ago.
int FreePort();
// Two connected local stream sockets, closed on exec, for a test that plays
// the peer of one end; false when the system makes none.
bool SocketPair(int fds[2]);

class NginxServer {
  public:
    NginxServer() = default;
    ~NginxServer() { stop(); }
    // Files to serve, by path below the site root ("a/b.html"); before start.
    void put(const std::string& path, const std::string& content) const;
    std::string siteRoot() const { return dir_.path() + "/www"; }
    bool start();
    void stop() { process_.stop(); }
    int port() const { return port_; }
    std::string url(const std::string& path) const;
    // Why the last start failed, from nginx's own log.
    std::string errorLog() const { return dir_.read("error.log"); }

  private:
    TempDir dir_;
    ChildProcess process_;
    int port_ = 0;
};

struct ScriptedReply {
    std::vector<std::string> chunks;
    int delay_ms = 0;
};

class ScriptedServer {
  public:
    ScriptedServer() = default;
    ~ScriptedServer() { process_.stop(); }
    void reply(const std::string& path, ScriptedReply r) { script_[path] = std::move(r); }
    // After its chunks the reply of `path` sends `bytes` again and again until
    // the client closes.
    void endless(const std::string& path, std::string bytes) { endless_[path] = std::move(bytes); }
    bool start();
    int port() const { return port_; }
    std::string url(const std::string& path) const;
    // The request lines received so far, oldest first.
    std::vector<std::string> requestLines() const;
    // The whole head of the n-th request (from 1).
    std::string requestHead(int n) const;

  private:
    TempDir dir_;
    ChildProcess process_;
    std::map<std::string, ScriptedReply> script_;
    std::map<std::string, std::string> endless_;
    int port_ = 0;
};

// The system's FTP server: an anonymous tree and one user's tree.
class FtpServer {
  public:
    static constexpr const char* kUser = "joe";
    static constexpr const char* kPassword = "secret";
    FtpServer() = default;
    ~FtpServer() { process_.stop(); }
    // Files by path below the anonymous root ("pub/a.txt"); before start.
    void put(const std::string& path, const std::string& content) const;
    // Files below the user's root.
    void putForUser(const std::string& path, const std::string& content) const;
    std::string anonymousRoot() const { return dir_.path() + "/anon"; }
    bool start();
    int port() const { return port_; }
    // "ftp://127.0.0.1:port" followed by `path`; `login` goes before the host.
    std::string url(const std::string& path, const std::string& login = "") const;
    // The command lines received so far, oldest first.
    std::vector<std::string> commands() const;

  private:
    TempDir dir_;
    ChildProcess process_;
    int port_ = 0;
};

// The system's news server (INN) in a private tree, holding the group
// veltra.test with the four articles news_server.py posts.
class NewsServer {
  public:
    NewsServer() = default;
    ~NewsServer() { process_.stop(); }
    bool start();
    int port() const { return port_; }
    // "127.0.0.1:port", as "NNTP_Server" names it.
    std::string server() const { return "127.0.0.1:" + std::to_string(port_); }

  private:
    TempDir dir_;
    ChildProcess process_;
    int port_ = 0;
};

// What the scripted FTP server does: bytes on the control connection, a data
// connection to the client's PORT address (from `from`, with a reset at its
// end when asked), or closing the control connection.
struct FtpItem {
    std::string json;
};
FtpItem FtpSend(const std::string& bytes);
FtpItem FtpData(const std::string& bytes, bool reset = false,
                const std::string& from = "127.0.0.1");
// A data connection that sends `bytes`, then `again` over and over until
// the client closes it.
FtpItem FtpEndlessData(const std::string& bytes, const std::string& again);
// `bytes` over and over on the control connection until the client closes it.
FtpItem FtpEndless(const std::string& bytes);
FtpItem FtpClose();
FtpItem FtpSleep(int ms);
using FtpAnswer = std::vector<FtpItem>;

// One control connection: the greeting, and per command verb the answer to
// its first, second ... arrival (the last repeats).
struct FtpSession {
    FtpAnswer greeting;
    std::map<std::string, std::vector<FtpAnswer>> replies;
};
// A session that logs anyone in and accepts PORT: greeting 220, USER 331,
// PASS 230, TYPE 200, PORT 200.
FtpSession FtpLoginSession();

// The scripted FTP server answers any line protocol by its first word: the
// news tests script NNTP sessions with it.
class ScriptedFtpServer {
  public:
    ScriptedFtpServer() = default;
    ~ScriptedFtpServer() { process_.stop(); }
    // The script of the next control connection; the last serves the rest.
    void session(const FtpSession& s) { sessions_.push_back(s); }
    bool start();
    int port() const { return port_; }
    std::string url(const std::string& path) const;
    // The command lines received so far: "N LINE", N the connection from 1.
    std::vector<std::string> commands() const;

  private:
    TempDir dir_;
    ChildProcess process_;
    std::vector<FtpSession> sessions_;
    int port_ = 0;
};

// The system's Gopher server (gophernicus), one started per connection by an
// accept loop of ours, serving the tree the test writes.
class GopherServer {
  public:
    GopherServer() = default;
    ~GopherServer() { process_.stop(); }
    // Files by path below the root ("sub/a.txt", "gophermap"); before start.
    void put(const std::string& path, const std::string& content) const;
    // An executable file below the root (a search script in "cgi-bin/").
    void putProgram(const std::string& path, const std::string& content) const;
    bool start();
    int port() const { return port_; }
    // "gopher://127.0.0.1:port" followed by `path`.
    std::string url(const std::string& path) const;
    // The request line of each connection so far, oldest first.
    std::vector<std::string> selectors() const;

  private:
    TempDir dir_;
    ChildProcess process_;
    int port_ = 0;
};

struct GopherReply {
    std::vector<std::string> chunks;
    int delay_ms = 0;
    bool reset = false; // the connection is reset after the chunks
    // Sent again and again after the chunks, until the client closes.
    std::string endless = {};
};

class ScriptedGopherServer {
  public:
    ScriptedGopherServer() = default;
    ~ScriptedGopherServer() { process_.stop(); }
    // The reply to a request line (a selector, or selector TAB words).
    void reply(const std::string& request, GopherReply r) { script_[request] = std::move(r); }
    bool start();
    int port() const { return port_; }
    std::string url(const std::string& path) const;
    std::vector<std::string> selectors() const;

  private:
    TempDir dir_;
    ChildProcess process_;
    std::map<std::string, GopherReply> script_;
    int port_ = 0;
};

// The system's SMTP server: each message it accepts is kept.
class SmtpServer {
  public:
    SmtpServer() = default;
    ~SmtpServer() { process_.stop(); }
    bool start();
    int port() const { return port_; }
    // The n-th message (from 1): the HELO name, the reverse path and the
    // recipients, a line each, an empty line and the message's bytes; empty
    // until it has arrived.
    std::string message(int n) const;

  private:
    TempDir dir_;
    ChildProcess process_;
    int port_ = 0;
};

// What the scripted SMTP server answers: the greeting, and per command verb
// ("." for the end of the message) the answer to its first, second ...
// arrival (the last repeats). "CLOSE" closes the connection.
struct SmtpScript {
    std::string greeting = "220 scripted ready\r\n";
    std::map<std::string, std::vector<std::string>> replies;
    // A wait before every answer.
    int delay_ms = 0;
};
// A relay that takes everything: 250 to HELO, MAIL, RCPT, the message and
// QUIT (221), 354 to DATA.
SmtpScript SmtpAcceptAll();

class ScriptedSmtpServer {
  public:
    ScriptedSmtpServer() = default;
    ~ScriptedSmtpServer() { process_.stop(); }
    bool start(const SmtpScript& script);
    int port() const { return port_; }
    // Everything the n-th connection (from 1) sent.
    std::string received(int n = 1) const;

  private:
    TempDir dir_;
    ChildProcess process_;
    int port_ = 0;
};
