/*
 * Runs the peers the tests talk to as child processes on the loopback address, each with its own
 * temporary folder. A start method puts what the server needs into that folder, as content
 * folders, an nginx configuration or a JSON script, spawns the process and waits until a port is
 * known. The python servers choose their port and report it in a file named "port", while nginx is
 * given one by FreePort. What a server records about its clients comes back through files in the
 * same folder, so the url methods mean something only after a successful start.
 */
#include "servers.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

// Passed to each spawned child, so variables the test has set with setenv before a start reach
// that child.
extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;

sockaddr_in loopback(int port) {
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(static_cast<uint16_t>(port));
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    return a;
}

std::string jsonString(const std::string& bytes) {
    std::string out = "\"";
    static const char hex[] = "0123456789abcdef";
    // The loop variable is unsigned because a negative char would make c >> 4 a negative index
    // into hex.
    for (unsigned char c : bytes) {
        if (c >= 0x20 && c < 0x7F && c != '"' && c != '\\') {
            out += static_cast<char>(c);
        } else {
            out += "\\u00";
            out += hex[c >> 4];
            out += hex[c & 15];
        }
    }
    return out + "\"";
}

} // namespace

bool ChildProcess::start(const std::vector<std::string>& argv) {
    // A child from an earlier start is ended first; otherwise its pid would be overwritten and
    // nothing could stop or reap it.
    stop();
    // The pointers borrow the strings in argv, which outlive the spawn call. The closing null
    // marks the end of the list, and argv must hold at least the program's name because args[0] is
    // what gets run.
    std::vector<char*> args;
    for (const std::string& a : argv)
        args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    pid_t pid;
    // posix_spawnp looks the program up in PATH and returns an error number, zero meaning success;
    // pid_ is set only then.
    if (posix_spawnp(&pid, args[0], nullptr, nullptr, args.data(), environ) != 0)
        return false;
    pid_ = pid;
    return true;
}

bool ChildProcess::running() {
    if (pid_ < 0)
        return false;
    int status;
    // Finding the child ended also reaps it, after which the system may give its pid to another
    // process. pid_ is cleared so that a later stop() cannot signal that stranger.
    if (waitpid(pid_, &status, WNOHANG) == pid_) {
        pid_ = -1;
        return false;
    }
    return true;
}

// Asks with SIGTERM, polls for up to five seconds, then uses SIGKILL and waits for the end. On
// return the child is reaped and pid_ is -1, so a second call does nothing.
void ChildProcess::stop() {
    if (pid_ < 0)
        return;
    kill(pid_, SIGTERM);
    auto deadline = Clock::now() + std::chrono::seconds(5);
    int status;
    // Zero means the child is still running. Its pid, or -1 on an error, ends the loop.
    while (waitpid(pid_, &status, WNOHANG) == 0) {
        if (Clock::now() > deadline) {
            kill(pid_, SIGKILL);
            waitpid(pid_, &status, 0);
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    pid_ = -1;
}

TempDir::TempDir() {
    char pattern[] = "/tmp/veltra-peer-XXXXXX";
    const char* made = mkdtemp(pattern);
    // mkdtemp fills in the X's of the array itself and returns null on failure. The object then
    // works directly in /tmp.
    path_ = made ? made : "/tmp";
}

TempDir::~TempDir() {
    std::error_code ec;
    // The fallback folder is shared by the whole system and must never be removed with the object.
    if (path_ != "/tmp")
        std::filesystem::remove_all(path_, ec);
}

void TempDir::write(const std::string& name, const std::string& content) const {
    std::filesystem::path p = std::filesystem::path(path_) / name;
    // Names may contain folders: "www/a/b.html" needs www/a to exist before the file can be
    // opened.
    std::filesystem::create_directories(p.parent_path());
    // The stream is a temporary, closed at the end of this statement, so the content is written
    // out before a server started next reads it.
    std::ofstream(p, std::ios::binary) << content;
}

// A file that does not exist reads as an empty string. The loops that wait for a server's file
// rely on this and take empty as "not yet".
std::string TempDir::read(const std::string& name) const {
    std::ifstream in(std::filesystem::path(path_) / name, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

bool WaitForPort(int port, int ms) {
    auto deadline = Clock::now() + std::chrono::milliseconds(ms);
    while (Clock::now() < deadline) {
        // Each try gets a new socket, since one whose connect has failed cannot be counted on for
        // another. The try that succeeds is closed at once, and the server sees it as a client
        // that sent nothing.
        int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in a = loopback(port);
        bool ok = ::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
        ::close(fd);
        if (ok)
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
}

// Binding to port 0 lets the system pick an unused port, which getsockname then reports. The port
// is free again when this returns, so another process can still take it. The result is 0 when a
// call fails.
int FreePort() {
    int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a = loopback(0);
    socklen_t len = sizeof a;
    int port = 0;
    if (::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 &&
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len) == 0)
        port = ntohs(a.sin_port);
    ::close(fd);
    return port;
}

// Both ends are marked close-on-exec. A server spawned meanwhile would otherwise inherit copies,
// and closing an end here would not reach the other as end of stream.
bool SocketPair(int fds[2]) {
    return ::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds) == 0;
}

void NginxServer::put(const std::string& path, const std::string& content) const {
    dir_.write("www/" + path, content);
}

bool NginxServer::start() {
    const std::string& d = dir_.path();
    std::filesystem::create_directories(d + "/www");
    std::filesystem::create_directories(d + "/tmp");
    // A port taken between the probe and nginx's bind makes nginx exit:
    // then another port is tried.
    for (int attempt = 0; attempt < 5; ++attempt) {
        port_ = FreePort();
        std::ostringstream conf;
        // With the daemon and the master process off, nginx stays in the very process that was
        // spawned. running() and stop() know only that pid; a daemon would leave it and seem to
        // have ended.
        conf << "daemon off;\nmaster_process off;\nworker_processes 1;\n"
             << "pid " << d << "/nginx.pid;\n"
             << "error_log " << d << "/error.log;\n"
             << "events { worker_connections 64; }\n"
             << "http {\n"
             << "  access_log off;\n"
             << "  client_body_temp_path " << d << "/tmp/body;\n"
             << "  proxy_temp_path " << d << "/tmp/proxy;\n"
             << "  fastcgi_temp_path " << d << "/tmp/fastcgi;\n"
             << "  uwsgi_temp_path " << d << "/tmp/uwsgi;\n"
             << "  scgi_temp_path " << d << "/tmp/scgi;\n"
             << "  types { text/html html htm; text/plain txt; image/gif gif; image/x-xbitmap xbm; "
                "audio/basic au snd; audio/x-aiff aif aiff; }\n"
             << "  default_type application/octet-stream;\n"
             << "  sendfile on;\n"
             << "  server {\n"
             << "    listen 127.0.0.1:" << port_ << ";\n"
             << "    server_name localhost;\n"
             << "    root " << d << "/www;\n"
             << "  }\n"
             << "}\n";
        dir_.write("nginx.conf", conf.str());
        // A failed spawn ends the attempts, since another port would not help. The -e option sends
        // errors met before the configuration is read to the same log.
        if (!process_.start({"nginx", "-p", d, "-c", d + "/nginx.conf", "-e", d + "/error.log"}))
            return false;
        auto deadline = Clock::now() + std::chrono::seconds(10);
        // Probing in slices of 50 ms lets the loop notice soon that nginx has exited, for example
        // on a taken port, instead of using up the ten seconds.
        while (process_.running() && Clock::now() < deadline)
            if (WaitForPort(port_, 50))
                return true;
        process_.stop();
    }
    return false;
}

std::string NginxServer::url(const std::string& path) const {
    return "http://127.0.0.1:" + std::to_string(port_) + path;
}

// Writes the whole script as one JSON object keyed by path before the process starts. Path "/a"
// with no delay and chunks "x" and "y" becomes
// {"/a":{"delay_ms":0,"endless":"","chunks":["x","y"]}}.
bool ScriptedServer::start() {
    std::string json = "{";
    for (const auto& [path, r] : script_) {
        // A length above 1 means an entry already follows the opening brace, so a comma is due.
        if (json.size() > 1)
            json += ",";
        auto endless = endless_.find(path);
        json += jsonString(path) + ":{\"delay_ms\":" + std::to_string(r.delay_ms) +
                ",\"endless\":" + jsonString(endless == endless_.end() ? "" : endless->second) +
                ",\"chunks\":[";
        for (std::size_t i = 0; i < r.chunks.size(); ++i)
            json += (i ? "," : "") + jsonString(r.chunks[i]);
        json += "]}";
    }
    json += "}";
    dir_.write("script.json", json);
    if (!process_.start({"python3", VELTRA_SCRIPTED_SERVER, dir_.path()}))
        return false;
    auto deadline = Clock::now() + std::chrono::seconds(10);
    while (process_.running() && Clock::now() < deadline) {
        std::string port = dir_.read("port");
        if (!port.empty()) {
            // atoi gives 0 for text that is no number, and that counts as a failed start.
            port_ = std::atoi(port.c_str());
            return port_ > 0;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
}

std::string ScriptedServer::url(const std::string& path) const {
    return "http://127.0.0.1:" + std::to_string(port_) + path;
}

std::vector<std::string> ScriptedServer::requestLines() const {
    std::vector<std::string> lines;
    std::istringstream in(dir_.read("requests.txt"));
    // getline drops the newline but keeps a carriage return before it.
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

std::string ScriptedServer::requestHead(int n) const {
    return dir_.read("request-" + std::to_string(n) + ".txt");
}

namespace {

// Waits for DIR/port, written once the server listens; 0 when it never is.
int portWrittenBy(ChildProcess& process, const TempDir& dir) {
    auto deadline = Clock::now() + std::chrono::seconds(10);
    while (process.running() && Clock::now() < deadline) {
        std::string port = dir.read("port");
        if (!port.empty())
            return std::atoi(port.c_str());
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return 0;
}

std::vector<std::string> linesOf(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

// The items already hold finished JSON objects, so they are joined as they are; quoting them again
// would turn them into strings. Two items give [{"send":"x"},{"close":true}].
std::string answerJson(const FtpAnswer& answer) {
    std::string json = "[";
    for (std::size_t i = 0; i < answer.size(); ++i)
        json += (i ? "," : "") + answer[i].json;
    return json + "]";
}

} // namespace

void FtpServer::put(const std::string& path, const std::string& content) const {
    dir_.write("anon/" + path, content);
}

void FtpServer::putForUser(const std::string& path, const std::string& content) const {
    dir_.write("user/" + path, content);
}

bool FtpServer::start() {
    // Both roots are made here so that they exist even when no file was put in them.
    std::filesystem::create_directories(dir_.path() + "/anon");
    std::filesystem::create_directories(dir_.path() + "/user");
    // The server is the system's own package, for the system's python.
    if (!process_.start({"/usr/bin/python3", VELTRA_FTP_SERVER, dir_.path(), kUser, kPassword}))
        return false;
    port_ = portWrittenBy(process_, dir_);
    // The written port is confirmed by a real connection, for up to five more seconds.
    return port_ > 0 && WaitForPort(port_, 5000);
}

std::string FtpServer::url(const std::string& path, const std::string& login) const {
    return "ftp://" + (login.empty() ? "" : login + "@") + "127.0.0.1:" + std::to_string(port_) +
           path;
}

std::vector<std::string> FtpServer::commands() const {
    return linesOf(dir_.read("commands.txt"));
}

bool NewsServer::start() {
    // The server is the system's own package, run by the system's python.
    if (!process_.start({"/usr/bin/python3", VELTRA_NEWS_SERVER, dir_.path()}))
        return false;
    port_ = portWrittenBy(process_, dir_);
    return port_ > 0 && WaitForPort(port_, 5000);
}

FtpItem FtpSend(const std::string& bytes) {
    return {"{\"send\":" + jsonString(bytes) + "}"};
}

FtpItem FtpData(const std::string& bytes, bool reset, const std::string& from) {
    return {"{\"data\":" + jsonString(bytes) + ",\"reset\":" + (reset ? "true" : "false") +
            ",\"from\":" + jsonString(from) + "}"};
}

// Both keys go into one object, unlike FtpData followed by FtpEndless, which makes two items of
// the answer.
FtpItem FtpEndlessData(const std::string& bytes, const std::string& again) {
    return {"{\"data\":" + jsonString(bytes) + ",\"endless\":" + jsonString(again) + "}"};
}

FtpItem FtpEndless(const std::string& bytes) {
    return {"{\"endless\":" + jsonString(bytes) + "}"};
}

FtpItem FtpClose() {
    return {"{\"close\":true}"};
}

FtpItem FtpSleep(int ms) {
    return {"{\"sleep\":" + std::to_string(ms) + "}"};
}

// In each entry the outer braces hold the list of answers to that verb and the inner ones the
// items of a single answer. Verbs such as RETR and LIST have no entry, so a test that needs them
// adds them to the returned copy.
FtpSession FtpLoginSession() {
    FtpSession s;
    s.greeting = {FtpSend("220 Scripted server ready.\r\n")};
    s.replies["USER"] = {{FtpSend("331 Password please.\r\n")}};
    s.replies["PASS"] = {{FtpSend("230 Logged in.\r\n")}};
    s.replies["TYPE"] = {{FtpSend("200 Type set to I.\r\n")}};
    s.replies["PORT"] = {{FtpSend("200 PORT command successful.\r\n")}};
    return s;
}

bool ScriptedFtpServer::start() {
    std::string json = "[";
    // Sessions are written as an array, which keeps their order. Each has the form
    // {"greeting":[...],"replies":{"USER":[[...]]}}: per verb a list of answers, per answer a list
    // of items.
    for (std::size_t i = 0; i < sessions_.size(); ++i) {
        const FtpSession& s = sessions_[i];
        json += (i ? "," : "") + std::string("{\"greeting\":") + answerJson(s.greeting) +
                ",\"replies\":{";
        bool first = true;
        for (const auto& [verb, answers] : s.replies) {
            json += (first ? "" : ",") + jsonString(verb) + ":[";
            for (std::size_t k = 0; k < answers.size(); ++k)
                json += (k ? "," : "") + answerJson(answers[k]);
            json += "]";
            first = false;
        }
        json += "}}";
    }
    json += "]";
    dir_.write("script.json", json);
    if (!process_.start({"python3", VELTRA_SCRIPTED_FTP_SERVER, dir_.path()}))
        return false;
    port_ = portWrittenBy(process_, dir_);
    // The port is not probed here: a probe would reach the server as a connection ahead of the
    // test's first one.
    return port_ > 0;
}

std::string ScriptedFtpServer::url(const std::string& path) const {
    return "ftp://127.0.0.1:" + std::to_string(port_) + path;
}

std::vector<std::string> ScriptedFtpServer::commands() const {
    return linesOf(dir_.read("commands.txt"));
}

void GopherServer::put(const std::string& path, const std::string& content) const {
    dir_.write("root/" + path, content);
}

void GopherServer::putProgram(const std::string& path, const std::string& content) const {
    put(path, content);
    // A newly written file has no execute bit. This replaces its mode with 0755, so the file must
    // already exist, which is why put comes first.
    std::filesystem::permissions(
        dir_.path() + "/root/" + path,
        std::filesystem::perms::owner_all | std::filesystem::perms::group_read |
            std::filesystem::perms::group_exec | std::filesystem::perms::others_read |
            std::filesystem::perms::others_exec);
}

bool GopherServer::start() {
    std::filesystem::create_directories(dir_.path() + "/root");
    if (!process_.start({"/usr/bin/python3", VELTRA_GOPHER_SERVER, dir_.path()}))
        return false;
    port_ = portWrittenBy(process_, dir_);
    return port_ > 0 && WaitForPort(port_, 5000);
}

std::string GopherServer::url(const std::string& path) const {
    return "gopher://127.0.0.1:" + std::to_string(port_) + path;
}

std::vector<std::string> GopherServer::selectors() const {
    return linesOf(dir_.read("selectors.txt"));
}

bool ScriptedGopherServer::start() {
    std::string json = "{";
    // The key is the request text, escaped like the other strings, so a tab or line end within it
    // stays valid JSON.
    for (const auto& [request, r] : script_) {
        if (json.size() > 1)
            json += ",";
        json += jsonString(request) + ":{\"delay_ms\":" + std::to_string(r.delay_ms) +
                ",\"reset\":" + (r.reset ? "true" : "false") +
                ",\"endless\":" + jsonString(r.endless) + ",\"chunks\":[";
        for (std::size_t i = 0; i < r.chunks.size(); ++i)
            json += (i ? "," : "") + jsonString(r.chunks[i]);
        json += "]}";
    }
    json += "}";
    dir_.write("script.json", json);
    if (!process_.start({"python3", VELTRA_SCRIPTED_GOPHER_SERVER, dir_.path()}))
        return false;
    port_ = portWrittenBy(process_, dir_);
    return port_ > 0;
}

std::string ScriptedGopherServer::url(const std::string& path) const {
    return "gopher://127.0.0.1:" + std::to_string(port_) + path;
}

std::vector<std::string> ScriptedGopherServer::selectors() const {
    return linesOf(dir_.read("selectors.txt"));
}

bool SmtpServer::start() {
    // The server is the system's own package, for the system's python.
    if (!process_.start({"/usr/bin/python3", VELTRA_SMTP_SERVER, dir_.path()}))
        return false;
    port_ = portWrittenBy(process_, dir_);
    return port_ > 0 && WaitForPort(port_, 5000);
}

// Gives an empty string when the server has written no file for that number.
std::string SmtpServer::message(int n) const {
    return dir_.read("message-" + std::to_string(n) + ".txt");
}

// DATA is answered with 354, which invites the message; the "." entry answers the line that ends
// it. Each reply brings its own CR LF, as jsonString adds none.
SmtpScript SmtpAcceptAll() {
    SmtpScript s;
    s.replies["HELO"] = {"250 hello\r\n"};
    s.replies["MAIL"] = {"250 sender ok\r\n"};
    s.replies["RCPT"] = {"250 recipient ok\r\n"};
    s.replies["DATA"] = {"354 go ahead\r\n"};
    s.replies["."] = {"250 accepted\r\n"};
    s.replies["QUIT"] = {"221 bye\r\n"};
    return s;
}

bool ScriptedSmtpServer::start(const SmtpScript& script) {
    std::string json = "{\"delay_ms\":" + std::to_string(script.delay_ms) +
                       ",\"greeting\":" + jsonString(script.greeting) + ",\"replies\":{";
    bool first = true;
    for (const auto& [verb, answers] : script.replies) {
        json += (first ? "" : ",") + jsonString(verb) + ":[";
        for (std::size_t i = 0; i < answers.size(); ++i)
            json += (i ? "," : "") + jsonString(answers[i]);
        json += "]";
        first = false;
    }
    json += "}}";
    dir_.write("script.json", json);
    if (!process_.start({"python3", VELTRA_SCRIPTED_SMTP_SERVER, dir_.path()}))
        return false;
    port_ = portWrittenBy(process_, dir_);
    // As with the other scripted servers, a written port is enough and no trial connection is
    // made.
    return port_ > 0;
}

std::string ScriptedSmtpServer::received(int n) const {
    return dir_.read("received-" + std::to_string(n) + ".txt");
}
