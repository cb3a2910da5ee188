#pragma once

#include <chrono>
#include <vector>

#include "qivor/acquisition/run_state.h"
#include "qivor/model/printer_table.h"
#include "qivor/snmp/printer_query.h"
#include "qivor/snmp/wide_client.h"

namespace qivor {

// How wide the wide collection runs: printers in work at once and requests sent
// per second at most.
struct WideLimits {
    int parallel = 256;
    int requestRate = 1000;
};

// Queries the records at targets (table indexes, taken up in this order) with up
// to limits.parallel printers in work at once on the exchanges of client, a new
// printer taken up as soon as one is done. Each printer gets what QueryPrinter
// would give it from the same answers: the query itself runs again on the record
// as it was each time an answer arrives, and only the questions it has not had
// answered go out. The model goes alone; the other objects every printer is asked
// then go in one GET (asked again one by one when the agent answers that with an
// error or not at all); a walk asks the columns of several rows in one GETNEXT
// once it has seen them asked, and over v2c and v3 the rows that follow of all
// the columns it walks in one GETBULK. Each printer is spoken to with its own
// version and credentials (v3: its engine discovered and its clock matched, an
// agent's report given as the reason in its row). The time limit and re-sends of
// each request are the session's.
//
// Cancel: a request from the progress side is answered at once (no new printer is
// taken up while the user decides); a confirmed cancel drops the printers still in
// work, which keep their records as they were and leave QueriedIndexes (a range
// scan's candidate among them is dropped from the list).
void RunWideQueries(PrinterList& list, const std::vector<int>& targets,
                    const PrinterQueryContext& query, AcquisitionRunState& run, WideClient& client,
                    WideLimits limits);

} // namespace qivor
