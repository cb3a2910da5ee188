// What a printer that never answers costs: the whole printer query stops after
// the first object, which waits the time limit after the request and after each
// re-send. Reports the measured time, the expected time limit x (1 + retries)
// and their ratio.
#include <arpa/inet.h>
#include <benchmark/benchmark.h>
#include <chrono>
#include <cstring>
#include <memory>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include "qivor/model/printer_table.h"
#include "qivor/snmp/netsnmp_client.h"
#include "qivor/snmp/printer_query.h"

namespace {

// A UDP socket on loopback that receives requests and never answers.
struct SilentPeer {
    int socket = -1;
    int port = 0;
    SilentPeer() {
        socket = ::socket(AF_INET, SOCK_DGRAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        bind(socket, reinterpret_cast<sockaddr*>(&address), sizeof address);
        socklen_t length = sizeof address;
        getsockname(socket, reinterpret_cast<sockaddr*>(&address), &length);
        port = ntohs(address.sin_port);
    }
    ~SilentPeer() { close(socket); }
};

void SilentPrinter(benchmark::State& state) {
    const int timeoutSeconds = static_cast<int>(state.range(0));
    const int retries = static_cast<int>(state.range(1));
    SilentPeer peer;
    qivor::NetSnmpClient client;
    qivor::QueryRun run;
    qivor::PrinterQueryContext context;
    context.Client = &client;
    context.Run = &run;
    context.Session = {std::chrono::seconds(timeoutSeconds), retries, peer.port};
    auto record = std::make_unique<qivor::PrinterRecord>();
    double totalSeconds = 0;
    for (auto _ : state) {
        std::memset(record.get(), 0, sizeof *record);
        record->ID = 1;
        std::strcpy(record->IPAddress, "127.0.0.1");
        std::strcpy(record->Community, "public");
        const auto start = std::chrono::steady_clock::now();
        qivor::QueryPrinter(*record, context);
        const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
        state.SetIterationTime(took.count());
        totalSeconds += took.count();
        if (std::strcmp(record->Model, "No Response") != 0)
            state.SkipWithError("the silent printer answered");
    }
    const double expectedMs = timeoutSeconds * 1000.0 * (1 + retries);
    state.counters["expected_ms"] = expectedMs;
    const double measuredMs = totalSeconds * 1000.0 / static_cast<double>(state.iterations());
    state.counters["measured_ms"] = measuredMs;
    state.counters["ratio"] = measuredMs / expectedMs;
}

} // namespace

BENCHMARK(SilentPrinter)
    ->Args({1, 0})
    ->Args({1, 1})
    ->Args({1, 2})
    ->Args({2, 0})
    ->Args({2, 1})
    ->Iterations(3)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
