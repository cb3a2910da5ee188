#include "qivor/acquisition/wide_queries.h"

#include <algorithm>
#include <deque>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <unordered_map>

#include "qivor/model/fixed_text.h"

namespace qivor {

namespace {

using Oid = std::vector<std::uint32_t>;
using Clock = std::chrono::steady_clock;

struct Question {
    Oid oid;
    bool next = false;
    bool operator<(const Question& other) const {
        return next != other.next ? next < other.next : oid < other.oid;
    }
};

using Answers = std::map<Question, SnmpReply>;

constexpr int kNoSuchNameStatus = 2;

// Answers the query from what has arrived. The first question without an answer
// is kept and answered as if nobody replied, which ends the query there; it is
// run again once that answer has come. An answer is kept as the agent gave it;
// over v2c and v3 an exception answers a GET or GETNEXT of one object as the
// error noSuchName, as the client of the batches gives it.
class ReplayClient : public SnmpClient {
  public:
    explicit ReplayClient(const Answers& answers) : m_answers(answers) {}
    SnmpReply Get(const SnmpRequest& request) override {
        if (request.Oids.size() > 1)
            return GetSeveral(request);
        if (!m_missed) {
            Question question{Oid(request.Oid, request.Oid + request.OidLength), request.GetNext};
            auto found = m_answers.find(question);
            if (found != m_answers.end())
                return Single(request, found->second);
            Miss(request, std::move(question));
        }
        return SnmpReply{};
    }
    bool Missed() const { return m_missed; }
    const Question& Missing() const { return m_missing; }
    // The version and credentials the missing question goes with.
    const SnmpSecurity& Security() const { return m_security; }
    // The other objects of the request it was asked in that have no answer yet.
    const std::vector<Oid>& Beside() const { return m_beside; }

  private:
    void Miss(const SnmpRequest& request, Question question) {
        m_missed = true;
        m_missing = std::move(question);
        if (request.Security != nullptr) {
            m_security = *request.Security;
        } else {
            m_security = SnmpSecurity{};
            m_security.Community = request.Community;
        }
    }

    static SnmpReply Single(const SnmpRequest& request, const SnmpReply& answer) {
        if (answer.Outcome != SnmpOutcome::Answered)
            return answer;
        const bool bulk = request.MaxRepetitions > 0 && request.Security != nullptr &&
                          request.Security->Version != SnmpProtocolVersion::V1;
        SnmpReply reply = answer;
        if (bulk) {
            // A GETBULK of one repetition, which a walk takes as a short answer.
            reply.Bindings = {SnmpBinding{answer.Name, answer.Tag, answer.Value}};
        } else if (IsSnmpException(answer.Tag)) {
            reply.Outcome = SnmpOutcome::ErrorStatus;
            reply.ErrorStatus = kNoSuchNameStatus;
        }
        return reply;
    }

    // A request of several bindings (a walk's columns, GETNEXT or GETBULK) is
    // answered from the answers of its bindings asked one by one, as an agent
    // answers it: one binding each (a GETBULK of one repetition, which a walk
    // takes as it takes a short answer), or the error of the first binding that
    // has one, naming that binding.
    SnmpReply GetSeveral(const SnmpRequest& request) {
        SnmpReply reply;
        if (m_missed)
            return reply;
        std::vector<const SnmpReply*> parts;
        for (const Oid& oid : request.Oids) {
            Question question{oid, request.GetNext};
            auto found = m_answers.find(question);
            if (found == m_answers.end()) {
                for (const Oid& other : request.Oids)
                    if (other != oid && m_answers.count(Question{other, request.GetNext}) == 0)
                        m_beside.push_back(other);
                Miss(request, std::move(question));
                return reply;
            }
            parts.push_back(&found->second);
        }
        for (std::size_t i = 0; i < parts.size(); ++i) {
            const SnmpReply& part = *parts[i];
            if (part.Outcome == SnmpOutcome::ErrorStatus) {
                reply.Outcome = SnmpOutcome::ErrorStatus;
                reply.ErrorStatus = part.ErrorStatus;
                reply.ErrorIndex = static_cast<int>(i) + 1;
                reply.Bindings.clear();
                return reply;
            }
            if (part.Outcome != SnmpOutcome::Answered) {
                reply.Outcome = part.Outcome;
                reply.Bindings.clear();
                return reply;
            }
            const Oid name = request.GetNext ? part.Name : request.Oids[i];
            reply.Bindings.push_back(SnmpBinding{name, part.Tag, part.Value});
        }
        reply.Outcome = SnmpOutcome::Answered;
        reply.Tag = reply.Bindings.front().Tag;
        reply.Value = reply.Bindings.front().Value;
        reply.Name = reply.Bindings.front().Name;
        return reply;
    }

    const Answers& m_answers;
    bool m_missed = false;
    Question m_missing;
    SnmpSecurity m_security;
    std::vector<Oid> m_beside;
};

// Plays a printer that answers every GET with a served model name and ends every
// walk: the objects it was asked for, in order, are the ones every printer that
// answers is asked.
class DiscoveryClient : public SnmpClient {
  public:
    SnmpReply Get(const SnmpRequest& request) override {
        SnmpReply reply;
        if (request.GetNext) {
            reply.Outcome = SnmpOutcome::ErrorStatus;
            reply.ErrorStatus = 2;
            return reply;
        }
        Oid oid(request.Oid, request.Oid + request.OidLength);
        if (std::find(asked.begin(), asked.end(), oid) == asked.end())
            asked.push_back(std::move(oid));
        reply.Outcome = SnmpOutcome::Answered;
        reply.Tag = 0x04;
        const char model[] = "Printer";
        reply.Value.assign(model, model + sizeof model - 1);
        return reply;
    }
    std::vector<Oid> asked;
};

// The most objects of one GET: the answer stays a datagram of a few kilobytes.
constexpr std::size_t kMostObjectsPerGet = 16;
// The most objects of one GETNEXT of a walk: a few rows of a table ahead.
constexpr std::size_t kMostObjectsPerGetNext = 24;
constexpr std::uint8_t kOctetStringTag = 0x04;
// The longest the engine sleeps without looking at the cancel state.
constexpr std::chrono::milliseconds kLongestWait{10};

std::vector<Oid> CommonObjects(const PrinterQueryContext& query) {
    DiscoveryClient discovery;
    AcquisitionRunState run;
    PrinterQueryContext context = query;
    context.Client = &discovery;
    context.Run = &run;
    auto record = std::make_unique<PrinterRecord>();
    record->ID = 1;
    CopyText(record->IPAddress, "127.0.0.1");
    CopyText(record->Community, "public");
    FillPrinterRecord(*record, context);
    // The model goes first with the others: a printer that answers nothing costs
    // one time limit a send as in the batches. A printer that leaves the combined
    // GET unanswered is asked its model alone on the re-sends (see CheckTimeLimits),
    // so that one answering small requests only is found as the batches find it.
    std::vector<Oid> common;
    for (std::size_t i = 0; i < discovery.asked.size() && common.size() < kMostObjectsPerGet; ++i)
        common.push_back(discovery.asked[i]);
    return common;
}

// Columns asked for together in one row of a table: learnt from a walk's answer
// and the GET that followed it for the same row.
class RowColumns {
  public:
    // answered: the name a GETNEXT gave; asked: a GET that came next.
    void Learn(const Oid& answered, const Oid& asked) {
        const std::optional<std::size_t> found = OnlyDifference(answered, asked);
        // The column is the part that differs; the row's index follows it.
        if (!found || *found + 1 >= answered.size())
            return;
        const std::size_t differ = *found;
        Oid entry(answered.begin(), answered.begin() + static_cast<long>(differ));
        m_companions[{entry, answered[differ]}].insert(asked[differ]);
    }

    // previous and next: two GETNEXTs a walk asked one after the other. Where
    // they differ in one number only, the walk goes through columns in step
    // (the supplies' description, capacity and level of one row, then of the
    // next) or through a column's rows one by one: next is asked with previous
    // from then on, as are the columns asked with next.
    void LearnSteps(const Oid& previous, const Oid& next) {
        const std::optional<std::size_t> found = OnlyDifference(previous, next);
        if (!found)
            return;
        const std::size_t differ = *found;
        Oid entry(previous.begin(), previous.begin() + static_cast<long>(differ));
        const std::uint32_t from = previous[differ];
        const std::uint32_t to = next[differ];
        std::set<std::uint32_t> added{to};
        const auto following = m_companions.find({entry, to});
        if (following != m_companions.end())
            added.insert(following->second.begin(), following->second.end());
        added.erase(from);
        // Every column that already goes with from gets them too.
        for (auto& [key, columns] : m_companions) {
            if (key.first == entry && (key.second == from || columns.count(from) != 0)) {
                for (std::uint32_t column : added)
                    if (column != key.second)
                        columns.insert(column);
            }
        }
        std::set<std::uint32_t>& own = m_companions[{entry, from}];
        own.insert(added.begin(), added.end());
    }

    // The GETNEXT objects that go with cursor (which comes first): the learnt
    // columns at the same row and, where the row's index ends in a number, the
    // same for the rows whose index counts on from it. A guess that misses only
    // reads something the query does not ask for; whatever the answer holds is
    // filed under the exact question it answers.
    std::vector<Oid> With(const Oid& cursor) const {
        for (const auto& [key, columns] : m_companions) {
            const Oid& prefix = key.first;
            if (cursor.size() <= prefix.size() || cursor[prefix.size()] != key.second ||
                !std::equal(prefix.begin(), prefix.end(), cursor.begin()))
                continue;
            const bool indexed = cursor.size() > prefix.size() + 1;
            const std::size_t perRow = columns.size() + 1;
            const std::size_t rows =
                indexed ? std::max<std::size_t>(1, kMostObjectsPerGetNext / perRow) : 1;
            std::vector<Oid> objects;
            for (std::size_t row = 0; row < rows; ++row) {
                Oid at = cursor;
                if (row > 0)
                    at.back() += static_cast<std::uint32_t>(row);
                if (row > 0 && at.back() < cursor.back())
                    break;
                if (row > 0)
                    objects.push_back(at);
                for (std::uint32_t other : columns) {
                    Oid object = at;
                    object[prefix.size()] = other;
                    objects.push_back(std::move(object));
                }
            }
            return objects;
        }
        return {};
    }

  private:
    // Where two names of the same length (three numbers or more) differ in one
    // number only, past the first: that number's place.
    static std::optional<std::size_t> OnlyDifference(const Oid& a, const Oid& b) {
        if (a.size() != b.size() || a.size() < 3)
            return std::nullopt;
        std::optional<std::size_t> differ;
        for (std::size_t i = 0; i < a.size(); ++i) {
            if (a[i] == b[i])
                continue;
            if (differ)
                return std::nullopt;
            differ = i;
        }
        if (differ == std::size_t{0})
            return std::nullopt;
        return differ;
    }

    std::map<std::pair<Oid, std::uint32_t>, std::set<std::uint32_t>> m_companions;
};

enum class Ask { Common, Single, Row, Bulk };

struct Printer {
    int index = 0;
    std::unique_ptr<PrinterRecord> before; // the record as it was when taken up
    Answers answers;
    bool commonAsked = false;
    std::vector<Oid> common; // what the next common GET asks
    Oid lastWalkName;
    // The request in flight (or waiting for its turn to be sent).
    Ask ask = Ask::Single;
    Question question;
    WideRequest request;
    std::uint64_t ticket = 0;
    int sendsLeft = 0;
    bool inFlight = false;
    // Set when a walk's request was cut back to its own question after a
    // failure: it takes in no learnt columns until the next question.
    bool alone = false;
    // Set while the printer waits in the send queue; its entry there carries the
    // turn it was queued for, so that an entry left from an earlier turn is passed over.
    bool queued = false;
    unsigned turn = 0;
    Clock::time_point deadline;
};

class WideRun {
  public:
    WideRun(PrinterList& list, const std::vector<int>& targets, const PrinterQueryContext& query,
            AcquisitionRunState& run, WideClient& client, WideLimits limits)
        : m_list(list), m_targets(targets), m_query(query), m_run(run), m_client(client),
          m_limits(limits), m_common(CommonObjects(query)) {
        m_scratch.RangeScanActive = run.RangeScanActive;
        m_interval = std::chrono::duration_cast<Clock::duration>(std::chrono::seconds(1)) /
                     std::max(limits.requestRate, 1);
        m_timeout = query.Session.Timeout.count() > 0 ? query.Session.Timeout
                                                      : std::chrono::milliseconds(1);
    }

    void Run() {
        std::size_t next = 0;
        m_nextSend = Clock::now();
        for (;;) {
            CancelStep step = m_run.CancelState.load();
            // A request is answered at once: nothing new is taken up meanwhile.
            if (step == CancelStep::Asked &&
                m_run.CancelState.compare_exchange_strong(step, CancelStep::Seen))
                step = CancelStep::Seen;
            if (step == CancelStep::Confirmed) {
                DropPrintersInWork();
                return;
            }
            const bool paused = step == CancelStep::Asked || step == CancelStep::Seen;
            while (!paused && next < m_targets.size() &&
                   m_inWork.size() < static_cast<std::size_t>(m_limits.parallel))
                TakeUp(m_targets[next++]);
            if (m_inWork.empty() && next >= m_targets.size())
                return;
            SendWaiting();
            m_client.Receive(WaitTime(), [this](std::uint64_t ticket, WideAnswer& answer) {
                Answered(ticket, answer);
            });
            CheckTimeLimits();
        }
    }

  private:
    void TakeUp(int index) {
        PrinterRecord& record = m_list.PrinterTable[index];
        record.WorkID = index;
        m_run.QueriedIndexes.push_back(index);
        auto printer = std::make_unique<Printer>();
        printer->index = index;
        printer->before = std::make_unique<PrinterRecord>(record);
        printer->common = m_common;
        Printer* taken = printer.get();
        m_inWork.emplace(index, std::move(printer));
        Replay(*taken);
    }

    // Runs the query on the record as it was with every answer so far; asks the
    // next question, or counts the printer done when nothing is missing.
    void Replay(Printer& printer) {
        PrinterRecord& record = m_list.PrinterTable[printer.index];
        record = *printer.before;
        m_scratch.Tally.Clear();
        ReplayClient replay(printer.answers);
        PrinterQueryContext context = m_query;
        context.Client = &replay;
        context.Run = &m_scratch;
        FillPrinterRecord(record, context);
        if (!replay.Missed()) {
            Done(printer);
            return;
        }
        const Question& missing = replay.Missing();
        if (!missing.next && !printer.lastWalkName.empty())
            m_rows.Learn(printer.lastWalkName, missing.oid);
        if (missing.next && printer.question.next)
            m_rows.LearnSteps(printer.question.oid, missing.oid);
        printer.question = missing;
        printer.alone = false;
        printer.request = WideRequest{};
        printer.request.Agent = record.IPAddress;
        printer.request.Port = m_query.Session.SnmpPort;
        printer.request.Security = replay.Security();
        printer.request.Community = replay.Security().Community;
        printer.request.GetNext = missing.next;
        const bool common = !missing.next && !printer.commonAsked &&
                            std::find(printer.common.begin(), printer.common.end(), missing.oid) !=
                                printer.common.end();
        if (common) {
            printer.ask = Ask::Common;
            printer.request.Oids = printer.common;
        } else if (missing.next && printer.request.Security.Version != SnmpProtocolVersion::V1) {
            // v2c and v3: the rows that follow, of the walk's other columns too,
            // in one GETBULK, as the batches ask them.
            printer.ask = Ask::Bulk;
            printer.request.MaxRepetitions = kBulkMaxRepetitions;
            printer.request.Oids.push_back(missing.oid);
            const std::vector<Oid>& beside = replay.Beside();
            printer.request.Oids.insert(printer.request.Oids.end(), beside.begin(), beside.end());
        } else if (missing.next) {
            std::vector<Oid> row = m_rows.With(missing.oid);
            printer.ask = row.empty() ? Ask::Single : Ask::Row;
            printer.request.Oids.push_back(missing.oid);
            printer.request.Oids.insert(printer.request.Oids.end(), row.begin(), row.end());
        } else {
            printer.ask = Ask::Single;
            printer.request.Oids.push_back(missing.oid);
        }
        Queue(printer);
    }

    void Queue(Printer& printer) {
        printer.sendsLeft = m_query.Session.RetryCount + 1;
        printer.inFlight = false;
        Enqueue(printer);
    }

    void Enqueue(Printer& printer) {
        printer.queued = true;
        m_waiting.push_back({printer.index, ++printer.turn});
    }

    void Done(Printer& printer) {
        QueryTally& tally = m_run.Tally;
        tally.Answered += m_scratch.Tally.Answered.load();
        tally.NoResponse += m_scratch.Tally.NoResponse.load();
        tally.Refused += m_scratch.Tally.Refused.load();
        tally.NotSupported += m_scratch.Tally.NotSupported.load();
        {
            std::lock_guard lock(m_run.DoneMutex);
            m_run.DoneCount.fetch_add(1);
        }
        m_inWork.erase(printer.index);
    }

    // Sends what waits, first come first served, as fast as the rate allows.
    void SendWaiting() {
        const Clock::time_point now = Clock::now();
        while (!m_waiting.empty() && m_nextSend <= now) {
            const auto [index, turn] = m_waiting.front();
            m_waiting.pop_front();
            auto found = m_inWork.find(index);
            if (found == m_inWork.end() || !found->second->queued || found->second->turn != turn)
                continue;
            Printer& printer = *found->second;
            printer.queued = false;
            // The rate holds on average; after an idle spell it does not burst.
            m_nextSend = std::max(m_nextSend, now - m_interval) + m_interval;
            if (!printer.inFlight) {
                TakeInWhatWasLearnt(printer);
                printer.ticket = ++m_lastTicket;
                m_byTicket[printer.ticket] = index;
                const SnmpOutcome sent = m_client.Send(printer.ticket, printer.request);
                if (sent != SnmpOutcome::Answered) {
                    m_byTicket.erase(printer.ticket);
                    Failed(printer, sent);
                    continue;
                }
                printer.inFlight = true;
            } else {
                m_client.Resend(printer.ticket);
            }
            --printer.sendsLeft;
            printer.deadline = Clock::now() + m_timeout;
        }
    }

    // A walk's GETNEXT that waited for its turn takes the columns and rows learnt
    // meanwhile from other printers' answers: at a paced rate most printers of
    // a wide run are taken up before the first of them has shown the way.
    void TakeInWhatWasLearnt(Printer& printer) {
        if (printer.alone || !printer.request.GetNext ||
            printer.request.Security.Version != SnmpProtocolVersion::V1 ||
            (printer.ask != Ask::Single && printer.ask != Ask::Row))
            return;
        std::vector<Oid> row = m_rows.With(printer.question.oid);
        if (row.size() + 1 <= printer.request.Oids.size())
            return;
        printer.request.Oids.resize(1);
        printer.request.Oids.insert(printer.request.Oids.end(), row.begin(), row.end());
        printer.ask = Ask::Row;
    }

    std::chrono::microseconds WaitTime() const {
        const Clock::time_point now = Clock::now();
        Clock::time_point until = now + kLongestWait;
        if (!m_waiting.empty())
            until = std::min(until, m_nextSend);
        for (const auto& [index, printer] : m_inWork)
            if (printer->inFlight)
                until = std::min(until, printer->deadline);
        if (until <= now)
            return std::chrono::microseconds(0);
        return std::chrono::ceil<std::chrono::microseconds>(until - now);
    }

    void CheckTimeLimits() {
        const Clock::time_point now = Clock::now();
        std::vector<int> expired;
        for (const auto& [index, printer] : m_inWork)
            if (printer->inFlight && printer->deadline <= now && !printer->queued)
                expired.push_back(index);
        for (int index : expired) {
            Printer& printer = *m_inWork.at(index);
            if (printer.sendsLeft > 0 && printer.ask == Ask::Common) {
                // The re-send asks the question the combined GET stood in for,
                // alone: a late answer to the combined GET is no longer awaited.
                m_client.Forget(printer.ticket);
                m_byTicket.erase(printer.ticket);
                printer.inFlight = false;
                printer.commonAsked = true;
                printer.ask = Ask::Single;
                printer.request.Oids.assign(1, printer.question.oid);
                Enqueue(printer);
                continue;
            }
            if (printer.sendsLeft > 0) {
                Enqueue(printer);
                continue;
            }
            m_client.Forget(printer.ticket);
            m_byTicket.erase(printer.ticket);
            printer.inFlight = false;
            Failed(printer, SnmpOutcome::NoResponse);
        }
    }

    // The request got no answer (or could not go out).
    void Failed(Printer& printer, SnmpOutcome outcome) {
        // A walk's row left unanswered: the walk's own question alone again.
        if ((printer.ask == Ask::Row || printer.ask == Ask::Bulk) &&
            printer.request.Oids.size() > 1 && outcome == SnmpOutcome::NoResponse) {
            printer.request.Oids.resize(1);
            printer.alone = true;
            if (printer.ask == Ask::Row)
                printer.ask = Ask::Single;
            Queue(printer);
            return;
        }
        if (printer.ask == Ask::Bulk)
            printer.ask = Ask::Single;
        // A combined GET that could not go out: one object per request from here
        // on, each with its own time limit, as in the batches. One left unanswered
        // with no re-send allowed is what its first question alone would have got.
        if (printer.ask != Ask::Common || outcome == SnmpOutcome::NoResponse) {
            SnmpReply reply;
            reply.Outcome = outcome;
            printer.answers[printer.question] = reply;
        }
        printer.commonAsked = true;
        Replay(printer);
    }

    void Answered(std::uint64_t ticket, WideAnswer& answer) {
        auto owner = m_byTicket.find(ticket);
        if (owner == m_byTicket.end())
            return;
        const int index = owner->second;
        m_byTicket.erase(owner);
        auto found = m_inWork.find(index);
        if (found == m_inWork.end())
            return;
        Printer& printer = *found->second;
        printer.inFlight = false;
        printer.queued = false;
        if (answer.Outcome != SnmpOutcome::Answered) {
            // A v3 agent's refusal, or an answer that did not check out: the
            // reason is the answer of the question asked alone, as in the batches.
            Refused(printer, answer.Outcome);
            return;
        }
        switch (printer.ask) {
        case Ask::Common:
            FileCommon(printer, answer);
            return;
        case Ask::Row:
            FileRow(printer, answer);
            return;
        case Ask::Single:
            FileSingle(printer, answer);
            return;
        case Ask::Bulk:
            FileBulk(printer, answer);
            return;
        }
    }

    void Refused(Printer& printer, SnmpOutcome outcome) {
        if (printer.ask == Ask::Common) {
            printer.commonAsked = true;
            Replay(printer);
            return;
        }
        if (printer.request.Oids.size() > 1) {
            printer.request.Oids.resize(1);
            printer.alone = true;
            if (printer.ask == Ask::Row)
                printer.ask = Ask::Single;
            Queue(printer);
            return;
        }
        SnmpReply reply;
        reply.Outcome = outcome;
        printer.answers[printer.question] = reply;
        Replay(printer);
    }

    // A GETBULK's bindings come round after round, one per object asked: each
    // is what a GETNEXT of the one before it in its column gives (the first
    // round: of the object asked) and, unless an exception, what a GET of its
    // own name gives. A column ends at its first exception.
    void FileBulk(Printer& printer, WideAnswer& answer) {
        std::vector<Oid> cursors = printer.request.Oids;
        const std::size_t width = cursors.size();
        if (answer.ErrorStatus != 0 || answer.Bindings.empty()) {
            if (width > 1) {
                printer.request.Oids.resize(1);
                printer.alone = true;
                Queue(printer);
                return;
            }
            SnmpReply reply;
            reply.Outcome =
                answer.ErrorStatus != 0 ? SnmpOutcome::ErrorStatus : SnmpOutcome::Answered;
            reply.ErrorStatus = answer.ErrorStatus;
            reply.ErrorIndex = answer.ErrorIndex;
            if (answer.ErrorStatus == 0)
                reply.Tag = kEndOfMibViewTag;
            printer.answers[printer.question] = reply;
            Replay(printer);
            return;
        }
        std::vector<bool> ended(width, false);
        for (std::size_t i = 0; i < answer.Bindings.size(); ++i) {
            const std::size_t column = i % width;
            if (ended[column])
                continue;
            SnmpReply& binding = answer.Bindings[i];
            const bool exception = IsSnmpException(binding.Tag);
            if (!exception)
                printer.answers.try_emplace(Question{binding.Name, false}, binding);
            Oid next = binding.Name;
            printer.answers.try_emplace(Question{cursors[column], true}, std::move(binding));
            ended[column] = exception;
            cursors[column] = std::move(next);
        }
        // The walk's own question gets what a lone GETNEXT of it gives, even when
        // the agent sent nothing for it.
        if (printer.answers.find(printer.question) == printer.answers.end()) {
            SnmpReply reply;
            reply.Outcome = SnmpOutcome::Answered;
            reply.Tag = kEndOfMibViewTag;
            reply.Name = printer.question.oid;
            printer.answers[printer.question] = reply;
        }
        printer.lastWalkName = printer.answers[printer.question].Name;
        Replay(printer);
    }

    void FileCommon(Printer& printer, WideAnswer& answer) {
        const std::vector<Oid>& asked = printer.request.Oids;
        if (answer.ErrorStatus == 0 && answer.Bindings.size() == asked.size()) {
            for (std::size_t i = 0; i < asked.size(); ++i)
                printer.answers[Question{asked[i], false}] = std::move(answer.Bindings[i]);
            printer.commonAsked = true;
        } else if (answer.ErrorStatus == kNoSuchNameStatus && answer.ErrorIndex >= 1 &&
                   static_cast<std::size_t>(answer.ErrorIndex) <= asked.size()) {
            // The agent lacks that one object: it is what asking it alone gives,
            // and the others are asked again without it.
            const Oid lacking = asked[static_cast<std::size_t>(answer.ErrorIndex) - 1];
            SnmpReply reply;
            reply.Outcome = SnmpOutcome::ErrorStatus;
            reply.ErrorStatus = kNoSuchNameStatus;
            printer.answers[Question{lacking, false}] = reply;
            printer.common.erase(std::find(printer.common.begin(), printer.common.end(), lacking));
            printer.commonAsked = printer.common.empty();
        } else {
            // tooBig, genErr or an answer that does not fit: one object per request.
            printer.commonAsked = true;
        }
        Replay(printer);
    }

    void FileRow(Printer& printer, WideAnswer& answer) {
        const std::vector<Oid>& asked = printer.request.Oids;
        if (answer.ErrorStatus != 0 || answer.Bindings.size() != asked.size()) {
            // Asked again alone, as the walk itself asks.
            printer.ask = Ask::Single;
            printer.request.Oids.resize(1);
            printer.alone = true;
            Queue(printer);
            return;
        }
        // Each binding is what a GETNEXT of its own object gives, and what a GET
        // of the name it came with gives.
        for (std::size_t i = asked.size(); i-- > 0;) {
            SnmpReply& binding = answer.Bindings[i];
            // What has been answered before stays as it was: the query saw it so.
            if (!IsSnmpException(binding.Tag))
                printer.answers.try_emplace(Question{binding.Name, false}, binding);
            printer.answers.try_emplace(Question{asked[i], true}, std::move(binding));
        }
        printer.lastWalkName = printer.answers[printer.question].Name;
        Replay(printer);
    }

    void FileSingle(Printer& printer, WideAnswer& answer) {
        SnmpReply reply;
        if (answer.ErrorStatus != 0) {
            reply.Outcome = SnmpOutcome::ErrorStatus;
            reply.ErrorStatus = answer.ErrorStatus;
        } else if (!answer.Bindings.empty()) {
            reply = std::move(answer.Bindings.front());
        } else {
            // An answer without its binding carries nothing to show.
            reply.Outcome = SnmpOutcome::Answered;
            reply.Tag = kOctetStringTag;
        }
        if (printer.question.next && reply.Outcome == SnmpOutcome::Answered &&
            !IsSnmpException(reply.Tag)) {
            printer.lastWalkName = reply.Name;
            printer.answers.try_emplace(Question{reply.Name, false}, reply);
        }
        printer.answers[printer.question] = std::move(reply);
        Replay(printer);
    }

    // After a confirmed cancel: the printers still in work are left as they were,
    // as if no run had taken them up.
    void DropPrintersInWork() {
        for (auto& [index, printer] : m_inWork) {
            if (printer->inFlight)
                m_client.Forget(printer->ticket);
            PrinterRecord& record = m_list.PrinterTable[index];
            record = *printer->before;
            auto queried =
                std::find(m_run.QueriedIndexes.begin(), m_run.QueriedIndexes.end(), index);
            if (queried != m_run.QueriedIndexes.end())
                m_run.QueriedIndexes.erase(queried);
            // A range scan keeps the candidates that answered after this one.
            if (m_run.RangeScanActive && record.Tentative != 0)
                record.ID = kDeadSlotId;
        }
        m_inWork.clear();
    }

    PrinterList& m_list;
    const std::vector<int>& m_targets;
    const PrinterQueryContext& m_query;
    AcquisitionRunState& m_run;
    WideClient& m_client;
    WideLimits m_limits;
    std::vector<Oid> m_common;
    // Counts the replays; only a finished query's counts go into the run.
    AcquisitionRunState m_scratch;
    RowColumns m_rows;
    std::map<int, std::unique_ptr<Printer>> m_inWork;
    std::deque<std::pair<int, unsigned>> m_waiting;
    std::unordered_map<std::uint64_t, int> m_byTicket;
    std::uint64_t m_lastTicket = 0;
    Clock::duration m_interval{};
    Clock::time_point m_nextSend;
    std::chrono::milliseconds m_timeout{};
};

} // namespace

void RunWideQueries(PrinterList& list, const std::vector<int>& targets,
                    const PrinterQueryContext& query, AcquisitionRunState& run, WideClient& client,
                    WideLimits limits) {
    WideRun(list, targets, query, run, client, limits).Run();
}

} // namespace qivor
