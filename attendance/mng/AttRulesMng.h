#pragma once
// The attendance rules' write from their page: the rules are written only over the rules as the page
// read them, so that a change another hand made meanwhile is never written over unseen.
#include "attendance/db/AttRecords.h"
#include "attendance/mng/AttChange.h"

namespace att {

// Writes rules while the stored rules are asRead, the look and the write as one: rules stored
// otherwise since are kChanged and nothing is written; a failure is kDbFailed with its SQLite code.
AttChange SaveRules(const _stAttSetting& rules, const _stAttSetting& asRead);

}  // namespace att
