#pragma once
// What the operator is told of a person deleted elsewhere (by another page, another writer or another
// program), in one wording wherever she is met: a list or a card of persons, a person picker, an
// editor of a person or of her records, a job for many. Records that are not persons (leave, periods,
// schedules, ...) keep their own "The record was deleted elsewhere".
#include "platform/text/Language.h"

namespace ui {

inline constexpr LangKey kPersonGone = LANG_KEY("The person was deleted elsewhere", "PERSONS");

}  // namespace ui
