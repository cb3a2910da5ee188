// Times the printer query of one printer on its own: every object asked in turn,
// one SNMP session each, exactly as a worker of a collection does. Used by the
// collection benchmark to work out the least time a collection can take.
//
//     single_printer_time ADDRESS PORT [REPEATS]
//
// Prints the median time in milliseconds and the model that was read.

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <vector>

#include "qivor/model/fixed_text.h"
#include "qivor/model/printer_table.h"
#include "qivor/snmp/netsnmp_client.h"
#include "qivor/snmp/printer_query.h"
#include "qivor/snmp/query_run.h"

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: single_printer_time ADDRESS PORT [REPEATS]\n");
        return 2;
    }
    int repeats = argc > 3 ? std::max(1, std::atoi(argv[3])) : 5;
    qivor::NetSnmpClient client;
    qivor::QueryRun run;
    qivor::PrinterQueryContext query;
    query.Client = &client;
    query.Session.Timeout = std::chrono::seconds(2);
    query.Session.SnmpPort = std::atoi(argv[2]);
    query.FilterEnabled = false;
    query.Run = &run;

    auto record = std::make_unique<qivor::PrinterRecord>();
    std::vector<double> times;
    for (int i = 0; i < repeats; ++i) {
        *record = {};
        record->ID = 1;
        qivor::CopyText(record->IPAddress, argv[1]);
        qivor::CopyText(record->Community, "public");
        auto start = std::chrono::steady_clock::now();
        qivor::QueryPrinter(*record, query);
        std::chrono::duration<double, std::milli> took = std::chrono::steady_clock::now() - start;
        times.push_back(took.count());
    }
    std::sort(times.begin(), times.end());
    std::printf("%.3f %s\n", times[times.size() / 2], record->Model);
    return 0;
}
