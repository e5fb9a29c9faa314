/*
 * Builds a job's status line from its tally by picking the texts of its verb and filling in the
 * counts.
 */
#include "ui/core/JobLine.h"

#include "platform/text/Language.h"

namespace ui {

namespace {
struct VerbKeys {
    LangKey running, ended, stopped, failed, refused;
};

VerbKeys KeysOf(JobTally::Verb verb)
{
    switch (verb) {
    case JobTally::Verb::Add:
        return {LANG_KEY("Adding", "JOB LINE"), LANG_KEY("Added", "JOB LINE"), LANG_KEY("Stopped adding", "JOB LINE"),
                LANG_KEY("Failed adding", "JOB LINE"), LANG_KEY("Not added", "JOB LINE")};
    case JobTally::Verb::Delete:
        return {LANG_KEY("Deleting", "JOB LINE"), LANG_KEY("Deleted", "JOB LINE"), LANG_KEY("Stopped deleting", "JOB LINE"),
                LANG_KEY("Failed deleting", "JOB LINE"), LANG_KEY("Not deleted", "JOB LINE")};
    case JobTally::Verb::Write: break;
    }
    // Write is answered after the switch, so a value outside the enum gets these texts too and
    // every path returns.
    return {LANG_KEY("Writing", "JOB LINE"), LANG_KEY("Written", "JOB LINE"), LANG_KEY("Stopped writing", "JOB LINE"),
            LANG_KEY("Failed writing", "JOB LINE"), LANG_KEY("Not written", "JOB LINE")};
}
}  // namespace

std::string JobLine(const JobTally& t)
{
    const VerbKeys keys = KeysOf(t.verb);
    const std::string total = std::to_string(t.total);
    if (t.running) return GetLangText(keys.running, {std::to_string(t.settled), total});
    // A failure outranks a stop: with both flags set the line opens as failed.
    const LangKey head = t.failed ? keys.failed : t.stopped ? keys.stopped : keys.ended;
    std::string line = GetLangText(head, {std::to_string(t.written), total});
    // Added to a failed or stopped line as well. With 10 targets, 7 written, 1 gone and 2 refused,
    // the head gets 7 and 10, the singular text takes no number, and the last part gets 2.
    if (t.gone == 1) line += GetLangText(LANG_KEY("One person gone", "JOB LINE"));
    else if (t.gone > 1) line += GetLangText(LANG_KEY("Persons gone", "JOB LINE"), {std::to_string(t.gone)});
    if (t.refused > 0) line += GetLangText(keys.refused, {std::to_string(t.refused)});
    return line;
}

}  // namespace ui
