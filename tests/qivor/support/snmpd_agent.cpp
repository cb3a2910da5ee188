/*
 * Starts and stops a real snmpd child process for a test, keeping its files in a fresh /tmp
 * folder. Start writes the configuration and sets permissions. It then forks and execs the agent,
 * switching to another user first when running as root. Stop and the destructor end the agent, and
 * the destructor also deletes the folder. Log reads the agent's log from that folder.
 */
#include "tests/qivor/support/snmpd_agent.h"

#include <arpa/inet.h>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <netinet/in.h>
#include <sstream>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

const char* const kSnmpd = "/usr/sbin/snmpd";

// A UDP port free on address right now.
int FreePort(const std::string& address) {
    // Binding port 0 lets the kernel pick a free port, which getsockname then reads; any failure
    // returns 0.
    const int s = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    sockaddr_in at{};
    at.sin_family = AF_INET;
    inet_pton(AF_INET, address.c_str(), &at.sin_addr);
    socklen_t length = sizeof at;
    int port = 0;
    if (s >= 0 && bind(s, reinterpret_cast<sockaddr*>(&at), sizeof at) == 0 &&
        getsockname(s, reinterpret_cast<sockaddr*>(&at), &length) == 0)
        port = ntohs(at.sin_port);
    if (s >= 0)
        close(s);
    return port;
}

} // namespace

SnmpdAgent::~SnmpdAgent() {
    Stop();
    if (!m_folder.empty()) {
        // The error_code overload keeps the removal from throwing out of the destructor.
        std::error_code ignored;
        std::filesystem::remove_all(m_folder, ignored);
    }
}

bool SnmpdAgent::Start(const std::string& address, const std::string& configuration) {
    // Stops any agent left running by an earlier Start.
    Stop();
    if (access(kSnmpd, X_OK) != 0) {
        m_error = "snmpd is not installed";
        return false;
    }
    char folder[] = "/tmp/qivor-snmpd-XXXXXX";
    if (mkdtemp(folder) == nullptr) {
        m_error = std::string("cannot make a folder: ") + std::strerror(errno);
        return false;
    }
    // The folder is stored before the port check, so the destructor removes it even when Start
    // fails later.
    m_folder = folder;
    m_port = FreePort(address);
    if (m_port == 0) {
        m_error = "no free UDP port on " + address;
        return false;
    }
    const std::string conf = m_folder + "/snmpd.conf";
    // The listening line comes first, followed by the caller's lines unchanged.
    std::ofstream(conf) << "agentAddress udp:" << address << ":" << m_port << "\n" << configuration;
    std::filesystem::create_directories(m_folder + "/state");
    // snmpd runs as nobody: it must read its configuration and keep its state here.
    chmod(folder, 0777);
    chmod((m_folder + "/state").c_str(), 0777);
    chmod(conf.c_str(), 0644);

    const std::string log = m_folder + "/snmpd.log";
    // -f keeps snmpd in the foreground, so the forked pid is the agent itself, which Stop waits
    // on.
    std::vector<std::string> args = {kSnmpd,
                                     "-f",
                                     "-Lf",
                                     log,
                                     "-C",
                                     "-c",
                                     conf,
                                     "-M",
                                     "/dev/null",
                                     "-m",
                                     "",
                                     "-I",
                                     "-smux,mteTrigger,mteTriggerConf"};
    std::vector<char*> argv;
    for (std::string& arg : args)
        argv.push_back(arg.data());
    argv.push_back(nullptr);
    const std::string state = m_folder + "/state";
    const bool root = geteuid() == 0;

    const pid_t pid = fork();
    if (pid == 0) {
        // Exit code 126 marks a failed change of user and 127 a failed execv.
        if (root && (setgid(65534) != 0 || setuid(65534) != 0))
            _exit(126);
        // Set after the change of user, which would clear it: the agent ends with the test.
        prctl(PR_SET_PDEATHSIG, SIGKILL);
        setenv("SNMP_PERSISTENT_DIR", state.c_str(), 1);
        setenv("SNMPCONFPATH", state.c_str(), 1);
        const int devnull = open("/dev/null", O_RDWR);
        dup2(devnull, 0);
        dup2(devnull, 1);
        dup2(devnull, 2);
        execv(argv[0], argv.data());
        _exit(127);
    }
    if (pid < 0) {
        m_error = std::string("cannot start snmpd: ") + std::strerror(errno);
        return false;
    }
    // Returns true once fork succeeds, even if execv later fails in the child.
    m_pid = pid;
    return true;
}

void SnmpdAgent::Stop() {
    if (m_pid > 0) {
        kill(m_pid, SIGTERM);
        int status = 0;
        bool ended = false;
        // Polls up to 50 times, 20 ms apart (about one second), before SIGKILL and a blocking
        // wait.
        for (int i = 0; i < 50 && !ended; ++i) {
            ended = waitpid(m_pid, &status, WNOHANG) == m_pid;
            if (!ended)
                usleep(20000);
        }
        if (!ended) {
            kill(m_pid, SIGKILL);
            waitpid(m_pid, &status, 0);
        }
        m_pid = -1;
    }
}

std::string SnmpdAgent::Log() const {
    // A log file that does not exist gives an empty string.
    std::ifstream in(m_folder + "/snmpd.log");
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}
