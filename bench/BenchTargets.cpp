/*
 * Keeps the benchmark targets in two static tables, plus a console reporter that collects each
 * run's time per item and, at Finalize, prints every selected ratio and absolute target with its
 * verdict. ReportRuns must have seen the runs before Finalize reads m_results and m_failed. Each
 * verdict folds into m_allMet, which main reads after the run. A target is judged only when
 * isSelected accepts its benchmark under the run's filter, and missing turns a failed or absent
 * benchmark or baseline into a FAILED or MISSING line.
 */
#include "BenchTargets.h"

#include <cstdio>
#include <regex>

namespace BenchTargets {

const QVector<Ratio> &ratios()
{
    // Several benchmarks share one baseline, and a baseline may itself be a measured benchmark, as
    // ChatDecode/ChatLines is for ChatEndToEnd/Lines. Entries with limit 0 are printed but never
    // fail the run.
    static const QVector<Ratio> table{
        {"HeaderCipher243/Encrypt6", "RawRc4/Pieces6", 3.0},
        {"HeaderCipher243/Decrypt4", "RawRc4/Pieces4", 3.0},
        {"HeaderCipher335/Encrypt6", "RawRc4/Pieces6", 3.0},
        {"HeaderCipher335/Decrypt1And3", "RawRc4/Pieces1And3", 3.0},
        {"HeaderCipher335/Decrypt1And4", "RawRc4/Pieces1And4", 3.0},
        {"WorldStream243/Chat", "CopyBytes/Chat", 0},
        {"WorldStream335/Chat", "CopyBytes/Chat", 0},
        {"WorldStream243/Packet4K", "CopyBytes/Packet4K", 0},
        {"WorldStream335/Packet4K", "CopyBytes/Packet4K", 0},
        {"WorldStream243/SkipUnsupported", "CopyBytes/Unsupported", 0},
        {"WorldStream335/SkipUnsupported", "CopyBytes/Unsupported", 0},
        {"ChatDecode/ChatLines", "CopyText/ChatLines", 0},
        {"ChatEndToEnd/Lines", "ChatDecode/ChatLines", 0},
        {"ProbeStop/UnpacedFlood", "ProbeStop/Idle", 0},
        {"ChatInput/SlashLine", "ChatInput/PlainLine", 3.0},
    };
    return table;
}

const QVector<Absolute> &absolutes()
{
    // limitNs is compared with nsPerItem, so 1e9 allows one second per item; a benchmark that
    // counts no items, such as the single-iteration stop, is held to it per iteration.
    static const QVector<Absolute> table{
        {"WorldStream335/SkipUnsupported", 1000.0, "skip an unsupported packet (1,000,000/s)"},
        {"WorldStream243/SkipUnsupported", 1000.0, "skip an unsupported packet (1,000,000/s)"},
        {"ChatDecode/ChatLines", 2000.0, "decode and mark up a chat line (2 us)"},
        {"SrpProof", 1000000.0, "the client's SRP proof (1 ms)"},
        {"ChatEndToEnd/Lines", 100000.0, "a chat line end to end (10,000 lines/s)"},
        {"ChatEndToEnd/StopUnderBacklog", 1e9, "stop under a 20,000-line backlog (1 s)"},
        {"ProbeStop/UnpacedFlood", 1e9, "console client: SIGTERM to exit in a flood (1 s)"},
    };
    return table;
}

Reporter::Reporter(const std::string &filter)
    : m_filter(filter)
{ }

bool Reporter::isSelected(const char *benchmark) const
{
    // As Google Benchmark reads its filter: a regular expression found anywhere in the name, a
    // leading '-' negating it; "all" and "." select everything.
    if (m_filter.empty() || m_filter == "all" || m_filter == ".")
        return true;
    // With filter "-Chat", negated is true and the pattern is "Chat", so for
    // "ChatDecode/ChatLines" regex_search gives true, true != true is false, and the target is
    // left out.
    const bool negated = m_filter[0] == '-';
    const std::regex pattern(negated ? m_filter.substr(1) : m_filter);
    return std::regex_search(benchmark, pattern) != negated;
}

const char *Reporter::missing(const char *benchmark, const char *baseline) const
{
    // The benchmark is checked before its baseline, and for each name FAILED before MISSING. A
    // null baseline, as absolutes pass, is skipped.
    for (const char *name : {benchmark, baseline}) {
        if (!name)
            continue;
        const QString key = QString::fromLatin1(name);
        if (m_failed.contains(key))
            return "FAILED";
        if (!m_results.contains(key))
            return "MISSING";
    }
    return nullptr;
}

void Reporter::ReportRuns(const std::vector<Run> &runs)
{
    ConsoleReporter::ReportRuns(runs);
    for (const Run &run : runs) {
        if (run.error_occurred) {
            // An errored run goes only into m_failed, never m_results, so missing reports FAILED
            // rather than MISSING for it.
            m_failed.insert(QString::fromStdString(run.run_name.function_name));
            continue;
        }
        // Aggregates over repetitions and zero-iteration runs are skipped; with repetitions,
        // QHash::insert lets the last iteration run of a name overwrite earlier ones.
        if (run.run_type != Run::RT_Iteration || run.iterations == 0)
            continue;
        Result result;
        // The adjusted real time is per iteration in the run's unit; the factor brings it to
        // nanoseconds, e.g. 2.5 at kMillisecond gives 2.5e6 ns.
        result.nsPerIteration = run.GetAdjustedRealTime()
            * (run.time_unit == benchmark::kNanosecond        ? 1.0
                   : run.time_unit == benchmark::kMicrosecond ? 1e3
                   : run.time_unit == benchmark::kMillisecond ? 1e6
                                                              : 1e9);
        const auto items = run.counters.find("items_per_second");
        // items_per_second comes from SetItemsProcessed; 1e9 over it is ns per item, e.g. 5e5
        // items/s gives 2000 ns. Without a positive counter the per-iteration time is used.
        result.nsPerItem = items != run.counters.end() && items->second.value > 0
            ? 1e9 / items->second.value
            : result.nsPerIteration;
        m_results.insert(QString::fromStdString(run.run_name.function_name), result);
    }
}

void Reporter::Finalize()
{
    ConsoleReporter::Finalize();
    std::printf("\nRatios to the baselines of this run (per item):\n");
    for (const Ratio &ratio : ratios()) {
        if (!isSelected(ratio.benchmark))
            continue;
        const QString name = QString::fromLatin1(ratio.benchmark);
        const QString baseline = QString::fromLatin1(ratio.baseline);
        if (const char *verdict = missing(ratio.benchmark, ratio.baseline)) {
            // Only a ratio with a limit is a target; the others are shown.
            m_allMet = m_allMet && ratio.limit <= 0;
            std::printf("  %-34s %6s x %-22s %s\n", ratio.benchmark, "-", ratio.baseline, verdict);
            continue;
        }
        // missing returned null, so both names are in m_results; 300 ns per item over 100 gives
        // 3.00, which meets a limit of 3.0 since the check is <=.
        const double value = m_results[name].nsPerItem / m_results[baseline].nsPerItem;
        if (ratio.limit <= 0) {
            std::printf("  %-34s %6.2f x %-22s\n", ratio.benchmark, value, ratio.baseline);
            continue;
        }
        const bool met = value <= ratio.limit;
        m_allMet = m_allMet && met;
        std::printf("  %-34s %6.2f x %-22s target <= %.1f x  %s\n", ratio.benchmark, value,
                    ratio.baseline, ratio.limit, met ? "met" : "MISSED");
    }
    std::printf("\nAbsolute targets:\n");
    for (const Absolute &target : absolutes()) {
        if (!isSelected(target.benchmark))
            continue;
        const QString name = QString::fromLatin1(target.benchmark);
        if (const char *verdict = missing(target.benchmark)) {
            // Every absolute target carries a limit, so an absent or failed result always fails
            // the run.
            m_allMet = false;
            std::printf("  %-34s %13s  %-44s %s\n", target.benchmark, "-", target.what, verdict);
            continue;
        }
        const double value = m_results[name].nsPerItem;
        const bool met = value <= target.limitNs;
        m_allMet = m_allMet && met;
        std::printf("  %-34s %10.1f ns  %-44s %s\n", target.benchmark, value, target.what,
                    met ? "met" : "MISSED");
    }
    std::fflush(stdout);
}

} // namespace BenchTargets
