/*
 * Writes each agent's sorted .snmprec data into a private temporary folder, launches snmpsimd
 * through a forked watchdog on one UDP port that is free on every agent address, and probes each
 * agent with an SNMPv1 GET until all reply. Start drives the steps in order: end any earlier run,
 * lay out the data files, pick a port, call StartOnce, then WaitUntilAnswering, retrying the last
 * three steps up to five times. These steps share the folder, the port, the watchdog's process id
 * and the write end of a pipe; closing that write end, in Stop or when the process exits, tells
 * the watchdog to stop snmpsimd. SortSnmprec and PrinterSnmprec build the data text the agents
 * serve.
 */
#include "tests/qivor/support/snmpsim_agents.h"

#include <algorithm>
#include <arpa/inet.h>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <map>
#include <netinet/in.h>
#include <poll.h>
#include <sstream>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace {

// Start refuses to run unless this path is executable.
const char* const kSnmpsimd = "/usr/bin/snmpsimd";

// Splits a dotted object identifier into its numbers so that sorting compares them as numbers:
// 1.3.6.1.2.1.1.10 then comes after 1.3.6.1.2.1.1.9, where string order would put it first. A part
// that is not a number reads as 0.
std::vector<unsigned> OidNumbers(const std::string& text) {
    std::vector<unsigned> numbers;
    std::stringstream in(text);
    std::string part;
    while (std::getline(in, part, '.'))
        numbers.push_back(static_cast<unsigned>(std::strtoul(part.c_str(), nullptr, 10)));
    return numbers;
}

// A UDP port that is free on 127.0.0.1 and on every agent address right now.
int FindFreePort(const std::vector<SimulatedAgent>& agents) {
    // The kernel picks a free port for a loopback socket bound to port 0. That port is then tried
    // on each agent address and kept only if every bind succeeds. Up to 20 ports are tried, and 0
    // means none fitted. The probe sockets are closed before snmpsimd binds, so another process
    // can still take the port in between; Start covers this by retrying.
    for (int attempt = 0; attempt < 20; ++attempt) {
        int probe = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        if (bind(probe, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
            getsockname(probe, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
            close(probe);
            continue;
        }
        close(probe);
        const int port = ntohs(address.sin_port);
        bool free = true;
        for (const SimulatedAgent& agent : agents) {
            int s = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
            sockaddr_in at{};
            at.sin_family = AF_INET;
            at.sin_port = htons(static_cast<uint16_t>(port));
            inet_pton(AF_INET, agent.Address.c_str(), &at.sin_addr);
            free = free && bind(s, reinterpret_cast<sockaddr*>(&at), sizeof at) == 0;
            close(s);
        }
        if (free)
            return port;
    }
    return 0;
}

// BER length: the short form is one byte below 128; otherwise 0x82 is followed by the length in
// two bytes, high byte first, so 300 becomes 82 01 2C.
void AppendLength(std::string& out, std::size_t length) {
    if (length < 0x80) {
        out += static_cast<char>(length);
    } else {
        out += static_cast<char>(0x82);
        out += static_cast<char>(length >> 8);
        out += static_cast<char>(length & 0xFF);
    }
}

// One tag-length-value element; nested calls build the message from the inside out.
std::string Tlv(unsigned char tag, const std::string& contents) {
    std::string out(1, static_cast<char>(tag));
    AppendLength(out, contents.size());
    return out + contents;
}

// An SNMPv1 GET of sysName.0; any answer shows that the agent is up.
std::string ProbePacket(const std::string& community) {
    // The variable binding pairs the object identifier with an empty value. The PDU holds request
    // id 1, two zero integers and the binding list, and the outer sequence adds a zero integer
    // before the community.
    const std::string oid = Tlv(0x06, std::string("\x2B\x06\x01\x02\x01\x01\x05\x00", 8));
    const std::string binding = Tlv(0x30, oid + Tlv(0x05, ""));
    const std::string pdu =
        Tlv(0xA0, Tlv(0x02, std::string("\x01", 1)) + Tlv(0x02, std::string(1, '\0')) +
                      Tlv(0x02, std::string(1, '\0')) + Tlv(0x30, binding));
    return Tlv(0x30, Tlv(0x02, std::string(1, '\0')) + Tlv(0x04, community) + pdu);
}

// True when any datagram comes back within 300 ms of the probe; even an error response counts,
// because only liveness is tested. False when the socket cannot be made or the send fails.
bool Answers(const SimulatedAgent& agent, int port) {
    int s = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (s < 0)
        return false;
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(static_cast<uint16_t>(port));
    inet_pton(AF_INET, agent.Address.c_str(), &to.sin_addr);
    const std::string packet = ProbePacket(agent.Community);
    bool answered = false;
    if (sendto(s, packet.data(), packet.size(), 0, reinterpret_cast<sockaddr*>(&to), sizeof to) >
        0) {
        pollfd wait{s, POLLIN, 0};
        char buffer[2048];
        answered = poll(&wait, 1, 300) == 1 && recv(s, buffer, sizeof buffer, 0) > 0;
    }
    close(s);
    return answered;
}

} // namespace

// Each non-empty line is keyed by the numbers before its first '|', so lines come out in numeric
// object order, each ending with a newline. A later line for the same object replaces the earlier
// one, and PrinterSnmprec relies on that.
std::string SortSnmprec(const std::string& snmprec) {
    std::map<std::vector<unsigned>, std::string> lines;
    std::stringstream in(snmprec);
    std::string line;
    while (std::getline(in, line)) {
        if (line.empty())
            continue;
        const std::string oid = line.substr(0, line.find('|'));
        lines[OidNumbers(oid)] = line;
    }
    std::string out;
    for (const auto& [oid, text] : lines)
        out += text + "\n";
    return out;
}

// The model text fills two objects. extraLines come after the fixed lines, so after sorting they
// replace any fixed line for the same object.
std::string PrinterSnmprec(const std::string& model, const std::string& extraLines) {
    std::string text = "1.3.6.1.2.1.25.3.2.1.3.1|4|" + model +
                       "\n"
                       "1.3.6.1.2.1.43.10.2.1.4.1.1|65|123456\n"
                       "1.3.6.1.2.1.1.4.0|4|admin@example.jp\n"
                       "1.3.6.1.2.1.1.5.0|4|prn-2F\n"
                       "1.3.6.1.2.1.1.6.0|4|2F east\n"
                       "1.3.6.1.2.1.1.1.0|4|" +
                       model +
                       " network printer\n"
                       "1.3.6.1.2.1.25.3.2.1.5.1|2|2\n"
                       "1.3.6.1.2.1.25.3.5.1.1.1|2|3\n"
                       "1.3.6.1.2.1.25.3.5.1.2.1|4x|00\n"
                       "1.3.6.1.2.1.43.18.1.1.8.1|4|Ready\n" +
                       extraLines;
    return SortSnmprec(text); // later lines of the same object win
}

// Stop runs first so that snmpsimd and its watchdog have ended before their folder is deleted.
SnmpSimAgents::~SnmpSimAgents() {
    Stop();
    RemoveFolder();
}

// Errors from the removal are ignored, and the name is cleared so that a later call does nothing.
void SnmpSimAgents::RemoveFolder() {
    if (!m_folder.empty()) {
        std::error_code ignored;
        std::filesystem::remove_all(m_folder, ignored);
        m_folder.clear();
    }
}

bool SnmpSimAgents::Start(const std::vector<SimulatedAgent>& agents,
                          const std::vector<SimulatedUser>& users) {
    // A repeated Start first ends the previous run and removes its folder, so each run begins from
    // fresh files.
    Stop();
    RemoveFolder();
    if (access(kSnmpsimd, X_OK) != 0) {
        m_error = "snmpsimd is not installed";
        return false;
    }
    char folder[] = "/tmp/qivor-snmpsim-XXXXXX";
    if (mkdtemp(folder) == nullptr) {
        m_error = std::string("cannot make a folder: ") + std::strerror(errno);
        return false;
    }
    m_folder = folder;
    // snmpsimd drops to nobody when started as root: everything must be readable.
    chmod(folder, 0755);
    namespace fs = std::filesystem;
    // Runs only with users: each agent's data goes to data/<Community>.snmprec, so two agents with
    // the same community would share one file.
    for (std::size_t i = 0; i < agents.size() && !users.empty(); ++i) {
        // The full architecture picks the data file by community or context name.
        fs::create_directories(fs::path(m_folder) / "data");
        std::ofstream(fs::path(m_folder) / "data" / (agents[i].Community + ".snmprec"))
            << SortSnmprec(agents[i].Snmprec);
    }
    // Runs only without users: each agent's file is named after its index i, and that index
    // matches its position among the endpoint options StartOnce passes.
    for (std::size_t i = 0; i < agents.size() && users.empty(); ++i) {
        const fs::path dir = fs::path(m_folder) / "data" / agents[i].Community;
        fs::create_directories(dir);
        // snmpsimd picks the data file by community and the listening endpoint's
        // transport ID, which counts the endpoints from 0 in command-line order.
        std::ofstream(dir / ("1.3.6.1.6.1.1." + std::to_string(i) + ".snmprec"))
            << SortSnmprec(agents[i].Snmprec);
    }
    fs::create_directories(fs::path(m_folder) / "cache");
    // Directories become writable by all and files readable by all, so snmpsimd can still fill the
    // cache and read the data after dropping to nobody.
    for (const auto& entry : fs::recursive_directory_iterator(m_folder))
        chmod(entry.path().c_str(), entry.is_directory() ? 0777 : 0644);

    // Each attempt picks a new port, because a port seen free may be taken before snmpsimd binds
    // it. After the fifth failure, Error() holds the reason from the last attempt.
    for (int attempt = 0; attempt < 5; ++attempt) {
        const int port = FindFreePort(agents);
        if (port == 0) {
            m_error = "no free UDP port on loopback";
            continue;
        }
        m_port = port;
        if (StartOnce(agents, users, port) && WaitUntilAnswering(agents))
            return true;
        // Stop ends a half-started snmpsimd and resets the port before the next attempt.
        Stop();
    }
    return false;
}

bool SnmpSimAgents::StartOnce(const std::vector<SimulatedAgent>& agents,
                              const std::vector<SimulatedUser>& users, int port) {
    // args owns the strings; argv points into them and must not be used after args changes or is
    // destroyed.
    std::vector<std::string> args = {
        kSnmpsimd,
        "--data-dir=" + m_folder + "/data",
        "--cache-dir=" + m_folder + "/cache",
    };
    if (users.empty())
        args.push_back("--v2c-arch");
    for (const SimulatedUser& user : users) {
        args.push_back("--v3-user=" + user.Name);
        // A key is passed only together with its protocol, so an empty protocol leaves the user
        // without authentication or privacy whatever key is set.
        if (!user.AuthProtocol.empty()) {
            args.push_back("--v3-auth-key=" + user.AuthKey);
            args.push_back("--v3-auth-proto=" + user.AuthProtocol);
        }
        if (!user.PrivProtocol.empty()) {
            args.push_back("--v3-priv-key=" + user.PrivKey);
            args.push_back("--v3-priv-proto=" + user.PrivProtocol);
        }
    }
    if (geteuid() == 0) {
        args.push_back("--process-user=nobody");
        args.push_back("--process-group=nogroup");
    }
    // Endpoints are added in agent order, which gives each endpoint the transport ID that selects
    // the matching data file written by Start.
    for (const SimulatedAgent& agent : agents)
        args.push_back("--agent-udpv4-endpoint=" + agent.Address + ":" + std::to_string(port));
    std::vector<char*> argv;
    for (std::string& arg : args)
        argv.push_back(arg.data());
    argv.push_back(nullptr);

    const std::string logPath = m_folder + "/snmpsimd.log";
    // Opening in append mode keeps the output of every attempt in one log.
    int log = open(logPath.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
    int pipeEnds[2];
    // Both pipe ends and the log are opened close-on-exec; the copies made later with dup2 do not
    // carry that flag.
    if (log < 0 || pipe2(pipeEnds, O_CLOEXEC) != 0) {
        m_error = std::string("cannot start snmpsimd: ") + std::strerror(errno);
        if (log >= 0)
            close(log);
        return false;
    }

    const pid_t watchdog = fork();
    if (watchdog == 0) {
        // Watchdog: keep only the pipe and the log, run snmpsimd, stop it when the
        // pipe closes (Stop() or the test process ended) and end when it ends.
        dup2(pipeEnds[0], 100);
        dup2(log, 101);
        dup2(100, 3);
        dup2(101, 4);
        syscall(SYS_close_range, 5u, ~0u, 0u);
        const pid_t agent = fork();
        if (agent == 0) {
            // snmpsimd reads nothing, writes its output and errors to the log and inherits no
            // other descriptor; 127 is the exit status when execv fails.
            int devnull = open("/dev/null", O_RDONLY);
            dup2(devnull, 0);
            dup2(4, 1);
            dup2(4, 2);
            syscall(SYS_close_range, 3u, ~0u, 0u);
            execv(argv[0], argv.data());
            _exit(127);
        }
        // Every 100 ms the watchdog checks snmpsimd. If it could not be forked or has exited, the
        // watchdog exits with 1, which WaitUntilAnswering notices. Any poll result other than a
        // timeout, such as the hang-up once every write end is closed, stops snmpsimd.
        for (;;) {
            pollfd wait{3, POLLIN, 0};
            const int ready = poll(&wait, 1, 100);
            int status = 0;
            if (agent < 0 || waitpid(agent, &status, WNOHANG) == agent)
                _exit(1);
            if (ready != 0) {
                // SIGTERM comes first, then up to 50 checks 100 ms apart (about 5 s), then SIGKILL
                // and a blocking wait. The watchdog therefore exits only after snmpsimd has been
                // reaped.
                kill(agent, SIGTERM);
                for (int i = 0; i < 50 && waitpid(agent, &status, WNOHANG) == 0; ++i)
                    usleep(100000);
                kill(agent, SIGKILL);
                waitpid(agent, &status, 0);
                _exit(0);
            }
        }
    }
    // The parent keeps only the write end; closing it later is the stop signal.
    close(pipeEnds[0]);
    close(log);
    if (watchdog < 0) {
        close(pipeEnds[1]);
        m_error = std::string("cannot start snmpsimd: ") + std::strerror(errno);
        return false;
    }
    m_watchdog = watchdog;
    m_stopPipe = pipeEnds[1];
    return true;
}

bool SnmpSimAgents::WaitUntilAnswering(const std::vector<SimulatedAgent>& agents) {
    // Each round first checks whether the watchdog has exited, then probes only the agents not yet
    // seen answering. A probe can wait up to 300 ms. With no agents, the first round succeeds at
    // once.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    std::vector<bool> up(agents.size(), false);
    while (std::chrono::steady_clock::now() < deadline) {
        int status = 0;
        if (waitpid(m_watchdog, &status, WNOHANG) == m_watchdog) {
            // The exited watchdog is reaped here, so it is forgotten and Stop does not wait for it
            // again.
            m_watchdog = -1;
            m_error = "snmpsimd ended early:\n" + Log();
            return false;
        }
        bool all = true;
        for (std::size_t i = 0; i < agents.size(); ++i) {
            if (!up[i])
                up[i] = Answers(agents[i], m_port);
            all = all && up[i];
        }
        if (all)
            return true;
    }
    m_error = "snmpsimd did not answer in time:\n" + Log();
    return false;
}

// Closing the write end wakes the watchdog. The blocking waitpid then lasts until the watchdog has
// stopped snmpsimd, which can take about 5 s plus the kill. A second call only resets the port.
void SnmpSimAgents::Stop() {
    if (m_stopPipe >= 0) {
        close(m_stopPipe);
        m_stopPipe = -1;
    }
    if (m_watchdog > 0) {
        int status = 0;
        waitpid(m_watchdog, &status, 0);
        m_watchdog = -1;
    }
    m_port = 0;
}

std::string SnmpSimAgents::Log() const {
    // Returns the whole log as text, or an empty string when the file cannot be read.
    std::ifstream in(m_folder + "/snmpsimd.log");
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}
