#pragma once
// personnel::PersonListControl: what the staff and the visitor list controllers share
// (CPersonInfoMngControl, CVisitorInfoMngControl): the current search, the cards of the page shown,
// the total found and the ticked persons by customize id (ui::ListControl), and the save of a person
// added or edited on the page (personnel::PersonSaver). The two differ by the list they search
// (staff: kinds 0-5, visitors: 16-21), the log line a search writes and, for staff only, the delete.
//
// A search (StartSearch) writes its log line, counts the matching persons and reads the first page;
// a page (StartPage) reads one page of cards. A card holds copies of its person and companion (texts
// ANSI), its picture and the reference of its stored terminal list, so neither the page nor the
// editor ever reads a buffer the controller reuses. The pictures are read from the blob store after
// the rows came from the table, never under the store's lock.
//
// Threads: SetSearchCondition on the UI thread before StartSearch; Count, Page and the delete run on
// the list workers and take a copy of the search first. The search sits under its own lock, taken
// before the store's; cards, total and selection under the list's (ui::ListControl). The controller
// waits for its list workers when it is destroyed.
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "personnel/core/PersonSave.h"
#include "store/DataBaseOperation.h"
#include "ui/core/ListControl.h"

namespace personnel {

// One card of the staff or visitor list.
struct PersonCard {
    _stPersonItem person{};       // texts ANSI; dwPicSize = the picture's length (0: it could not be read)
    _stPersonExtraItem extra{};   // texts ANSI
    std::string picture;          // the face picture's bytes
    char szDevPath[32] = {};      // reference of the person's stored terminal list (may be empty)
    char szPicPath[32] = {};      // reference of her stored picture, as her row names it
};

// The condition of a list search: both halves (the texts its kind matches in UTF-8) and its kind.
struct PersonSearch {
    _stSearchCondition stSearchCond{};
    _stSearchConditionEx stSearchCondEx{};
    int dwSearchType = 0;
};

class PersonListControl : public ui::ListControl<PersonCard, uint32_t>, public PersonSaver {
public:
    ~PersonListControl() override;

    // UI thread, before StartSearch: copies of the condition pair (texts ANSI) and the kind. A kind
    // of the other list is refused (false) and the held search stays.
    bool SetSearchCondition(const _stSearchCondition& cond, const _stSearchConditionEx& condEx, int kind);
    PersonSearch CurrentSearch() const;
    bool IsVisitorList() const { return visitors_; }

    // 1 when the person with this customize id is ticked, else 0 (the export and the distribution
    // keep to the ticked persons).
    int IsPersonSelected(uint32_t customizeId) const;
    // After a window restore: the cards of the page shown go to the page's row function again.
    void RefreshPageCards();
    int m_nRefreshCalls = 0;  // calls so far

    // The person of a card read again as stored now, by her customize id (the page's, when an action
    // on her card starts): 1 with a fresh card and the stamp of her row (PersonAsRead::stamp), 0 when
    // she is stored no more (deleted elsewhere), 2 when she cannot be read.
    int ReadAgain(uint32_t customizeId, PersonCard& card, std::string& stamp);

    // A card from one row of the page query (texts as the store hands them, UTF-8) and its picture
    // reference: copies, the picture read from the user-picture store, the texts turned to ANSI.
    static PersonCard FillPersonCard(const _stPersonItem& person, const _stPersonExtraItem& extra, const char* picRef,
                                     const char* devRef);

protected:
    explicit PersonListControl(SaveKind kind);

    int Count(int& total) override;
    int Page(int first, int perPage, std::vector<PersonCard>& rows) override;
    uint32_t KeyOf(const PersonCard& card) const override { return card.person.dwCustomizeID; }

private:
    const bool visitors_;
    mutable std::mutex searchLock_;
    PersonSearch search_;
};

}  // namespace personnel
