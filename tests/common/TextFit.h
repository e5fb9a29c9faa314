#pragma once
// Texts that do not fit their boxes. Walks a window and its shown controls (labels, buttons, edits
// with their hints, combo faces with their prompts and items, grid headers and cells, list items,
// picture captions) and the captions the window paints in its search band, and measures every text
// with the font its control draws it in against the width the control gives it (a combo's face: up to
// its arrow box), in the three languages: a text that is a language text of the program files
// (Config/*.ini beside the build's program, alone or with a colon after it) is measured in each
// language's wording too; a text that is not (names, dates, composed texts) is measured as shown.
// When one wording belongs to several keys whose wordings in another language differ, the narrowest
// of those the program looked up since the running test started counts (of all of them when it looked
// up none), so what an earlier test looked up never lets a text pass.
// A text must leave at least a pixel of its box free: screens render a text a pixel wider or
// narrower, and a text that fills its box to the last pixel is cut on some of them.
// Besides the texts: a caption the window paints keeps kCaptionGap from the controls beside it; a
// grid whose columns fit its width shows no horizontal scroll bar, and its empty filler column never
// makes it wider; in a window or page that draws a frame down its left side (a pop-up's, a settings
// page's), no label's text stands closer to it than kBorderGap. Every message box shown while a test
// runs is measured too, each wording in the box the program makes for it (a box is as wide as its
// message's bytes).
#include <gtest/gtest.h>

#include <QFile>
#include <QFontMetrics>
#include <QHash>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QRegularExpression>
#include <QScrollBar>
#include <QStyle>

#include <algorithm>
#include <array>
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <unordered_set>
#include <vector>

#include "platform/text/Language.h"
#include "platform/text/Text.h"
#include "ui/MessageBoxes.h"
#include "ui/PageParts.h"
#include "ui/widgets/AnsiText.h"
#include "ui/widgets/ColorEdit.h"
#include "ui/widgets/ComboBoxEx.h"
#include "ui/widgets/ImageWnd.h"
#include "ui/widgets/ListCtrl.h"
#include "ui/widgets/MyButton.h"

namespace textfit {

struct Offender {
    std::string control;   // class and id, with the column or item where it has one
    std::string language;  // the language of the wording measured
    QString text;
    int width = 0;  // of the text in the control's font (of a wrapped text: its height)
    int room = 0;   // the width the control draws it in (the height of a wrapped text's box)
    std::string fault;  // a fault of the layout rather than of one text (width and room as it says)
};

// The distance a label's text keeps from a frame its window draws down its left side.
inline constexpr int kBorderGap = 10;
// The least distance between a caption a window paints and a control beside it.
inline constexpr int kCaptionGap = 2;

inline constexpr std::array<const char*, 3> kLanguages = {"English", "Chinese", "Big5_Chinese"};

// A key's name as the language files' index holds it: section \0 key, in lower case.
inline std::string KeyId(const std::string& section, const std::string& key)
{
    std::string id = section + '\0' + key;
    for (char& c : id) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return id;
}

// The keys the program has looked up since the running test started.
class KeysRead {
public:
    static KeysRead& Get()
    {
        static KeysRead keys;
        return keys;
    }
    static void Heard(const char* key, const char* section) { Get().Add(KeyId(section, key)); }
    bool Has(const std::string& id) const
    {
        std::lock_guard lock(lock_);
        return ids_.count(id) > 0;
    }
    void Clear()
    {
        std::lock_guard lock(lock_);
        ids_.clear();
    }

private:
    void Add(std::string id)
    {
        std::lock_guard lock(lock_);
        ids_.insert(std::move(id));
    }
    mutable std::mutex lock_;
    std::unordered_set<std::string> ids_;
};
[[maybe_unused]] inline const bool kLookupsHeard = (CLanguage::SetLookupObserver(&KeysRead::Heard), true);

// Each test starts with none heard.
class ForgetKeysReadAtTestStart : public ::testing::EmptyTestEventListener {
    void OnTestStart(const ::testing::TestInfo&) override { KeysRead::Get().Clear(); }
};
[[maybe_unused]] inline const bool kKeysReadPerTest =
    (::testing::UnitTest::GetInstance()->listeners().Append(new ForgetKeysReadAtTestStart), true);

// The three language files, and from each wording to the keys that have it.
class LanguageTexts {
public:
    static const LanguageTexts& Get()
    {
        static const LanguageTexts texts;
        return texts;
    }
    // The wordings in each language of the keys whose wording in some language is text.
    std::array<std::vector<QString>, 3> Wordings(const QString& text) const
    {
        std::array<std::vector<QString>, 3> out;
        QString stem = text, colon;
        if (!keysOf_.contains(stem) && (stem.endsWith(u':') || stem.endsWith(QChar(0xFF1A)))) {
            colon = stem.right(1);
            stem.chop(1);
        }
        // Of the keys with this wording, those the program looked up (all when it looked up none).
        const std::vector<int> keys = keysOf_.value(stem);
        std::vector<int> read;
        for (int key : keys)
            if (KeysRead::Get().Has(ids_[key])) read.push_back(key);
        for (int key : read.empty() ? keys : read)
            for (size_t l = 0; l < out.size(); ++l) out[l].push_back(values_[l][key] + colon);
        return out;
    }

private:
    LanguageTexts()
    {
        const char* bin = std::getenv("ORV_BIN_DIR");
        for (size_t l = 0; l < kLanguages.size(); ++l) {
            QFile file(QString::fromUtf8(bin ? bin : ".") + "/Config/" + kLanguages[l] + ".ini");
            if (!file.open(QIODevice::ReadOnly)) continue;
            QString section;
            for (const QByteArray& raw : file.readAll().split('\n')) {
                const QString line = QString::fromUtf8(raw).trimmed();
                if (line.startsWith(u'[') && line.endsWith(u']')) {
                    section = line.mid(1, line.size() - 2).trimmed().toLower();
                    continue;
                }
                const qsizetype eq = line.indexOf(u'=');
                if (eq <= 0 || line.startsWith(u';')) continue;
                const QString key = section + QChar(0) + line.left(eq).trimmed().toLower();
                if (!index_.contains(key)) {  // the first of a key counts, as the program reads it
                    index_.insert(key, int(index_.size()));
                    ids_.push_back(KeyId(section.toStdString(), line.left(eq).trimmed().toStdString()));
                    for (auto& v : values_) v.push_back({});
                }
                QString& value = values_[l][index_.value(key)];
                if (value.isEmpty()) value = line.mid(eq + 1).trimmed();
            }
        }
        for (const auto& v : values_)
            for (size_t k = 0; k < v.size(); ++k)
                if (!v[k].isEmpty()) {
                    std::vector<int>& keys = keysOf_[v[k]];
                    if (std::find(keys.begin(), keys.end(), int(k)) == keys.end()) keys.push_back(int(k));
                }
    }
    QHash<QString, int> index_;                  // section \0 key, lower case -> key number
    std::vector<std::string> ids_;                // key number -> KeyId
    std::array<std::vector<QString>, 3> values_;  // per language, per key number
    QHash<QString, std::vector<int>> keysOf_;     // wording in any language -> key numbers
};

inline std::string Describe(const QWidget* w, const std::string& part = {})
{
    std::string d = w->metaObject()->className();
    if (!w->objectName().isEmpty()) d += " " + w->objectName().toStdString();
    return part.empty() ? d : d + " " + part;
}

// Measures one shown text (each line of it) and its wordings in the other languages.
// A text wrapped at the room's width (wrapHeight above 0) must instead take no more than that height,
// with no word wider than the room; it is then reported by its height.
inline void Measure(std::vector<Offender>& out, const std::string& control, const QString& shown, const QFont& font,
                    int room, int wrapHeight = 0)
{
    if (shown.trimmed().isEmpty()) return;
    const QFontMetrics m(font);
    auto extent = [&](const QString& t) {
        if (wrapHeight > 0) {
            const QRect r = m.boundingRect(QRect(0, 0, room, 1 << 20), Qt::TextWordWrap, t);
            return r.width() > room ? (1 << 20) : r.height();
        }
        int w = 0;
        for (const QString& line : t.split(QRegularExpression("[\r\n]+"))) w = std::max(w, m.horizontalAdvance(line));
        return w;
    };
    const int limit = wrapHeight > 0 ? wrapHeight + 1 : room;
    const auto wordings = LanguageTexts::Get().Wordings(shown);
    const int current = TSingleton<CLanguage>::GetInstance()->GetLanguageType();
    for (size_t l = 0; l < kLanguages.size(); ++l) {
        // The wording shown stands for its own language; a text of no key only for the language shown.
        std::vector<QString> texts = wordings[l];
        if (int(l) == current) texts = {shown};
        if (texts.empty()) continue;
        const auto narrowest = std::min_element(texts.begin(), texts.end(),
                                                [&](const QString& a, const QString& b) { return extent(a) < extent(b); });
        const int size = extent(*narrowest);
        if (size >= limit) out.push_back({control, kLanguages[l], *narrowest, size, limit - 1, {}});
    }
}

inline void MeasureControl(std::vector<Offender>& out, QWidget* w)
{
    if (auto* button = qobject_cast<CMyButton*>(w)) {
        if (button->HasFace()) Measure(out, Describe(w), button->text(), button->TextFont(), button->TextRoom());
    } else if (auto* combo = qobject_cast<CComboboxEx*>(w)) {
        // Every item may come to stand on the face, and the prompt stands there until the first pick.
        Measure(out, Describe(w, "face"), combo->FaceText(), combo->FaceFont(), combo->FaceTextRoom());
        if (combo->FacePrompt() != combo->FaceText())
            Measure(out, Describe(w, "prompt"), combo->FacePrompt(), combo->FaceFont(), combo->FaceTextRoom());
        QListWidget* list = combo->DropDown()->List();
        for (int i = 0; i < list->count(); ++i)
            Measure(out, Describe(w, "item " + std::to_string(i)), list->item(i)->text(), combo->FaceFont(),
                    combo->FaceTextRoom());
    } else if (auto* edit = qobject_cast<QLineEdit*>(w)) {
        // QLineEdit keeps 2 pixels beside its text margins.
        const QMargins tm = edit->textMargins();
        const int room = edit->contentsRect().width() - tm.left() - tm.right() - 4;
        Measure(out, Describe(w, "hint"), edit->placeholderText(), edit->font(), room);
        if (edit->echoMode() == QLineEdit::Normal) Measure(out, Describe(w), edit->text(), edit->font(), room);
    } else if (auto* label = qobject_cast<QLabel*>(w)) {
        if (label->textFormat() == Qt::RichText) return;
        const int room = label->contentsRect().width() - 2 * label->margin() - std::max(0, label->indent());
        // A label that shrinks its text to fit shows it whole down to its smallest font.
        auto* shrinking = qobject_cast<CColorStatic*>(w);
        Measure(out, Describe(w, label->wordWrap() ? "wrapped" : ""), label->text(),
                shrinking ? shrinking->SmallestFont() : label->font(), room,
                label->wordWrap() ? label->contentsRect().height() - 2 * label->margin() : 0);
    } else if (auto* grid = qobject_cast<CMyListCtrl*>(w)) {
        CMyHeadCtrl* header = grid->Header();
        auto titleOf = [&](int c) {
            const _HEADCELL* cell = header->Cell(c);
            const QTableWidgetItem* item = grid->horizontalHeaderItem(c);
            return cell ? cell->text : item ? item->text() : QString();
        };
        // The columns' widths, less a last one without a title that fills the rest of the width.
        int used = 0, filler = 0;
        for (int c = 0; c < grid->columnCount(); ++c)
            if (!grid->isColumnHidden(c)) used += grid->columnWidth(c);
        const int last = grid->columnCount() - 1;
        if (last > 0 && !grid->isColumnHidden(last) && titleOf(last).isEmpty()) {
            filler = grid->columnWidth(last);
            used -= filler;
        }
        const int view = grid->viewport()->width();
        if (grid->horizontalScrollBar()->isVisibleTo(grid) && used <= view)
            out.push_back({Describe(w), "", {}, used, view, "shows a horizontal scroll bar although its columns fit"});
        if (filler > std::max(1, view - used))  // a 1-pixel last column holds keys, it fills nothing
            out.push_back({Describe(w, "filler column"), "", {}, used + filler, view, "is wider than the rest of the width"});
        for (int c = 0; c < grid->columnCount(); ++c) {
            const int width = grid->columnWidth(c);
            if (grid->isColumnHidden(c) || width <= 1) continue;
            const QString title = titleOf(c);
            Measure(out, Describe(w, "header " + std::to_string(c)), title, header->TextFont(),
                    width - 2 * CMyHeadCtrl::kTextMargin);
            // The rows in view (2 pixels each side of a cell's text).
            const int first = std::max(0, grid->rowAt(0)), last = grid->rowAt(grid->viewport()->height() - 1);
            for (int r = first; r < grid->rowCount() && (last < 0 || r <= last); ++r)
                Measure(out, Describe(w, "row " + std::to_string(r) + " column " + std::to_string(c)),
                        grid->GetItemText(r, c), grid->CellFont(r, c), width - 4);
        }
    } else if (auto* list = qobject_cast<QListWidget*>(w)) {
        if (qobject_cast<CMyListBox*>(w)) return;  // a combo's drop-down: measured on the face
        // The text stands beside the check box, a frame margin on each side of both.
        const int margin = list->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, list) + 1;
        const int check = list->style()->pixelMetric(QStyle::PM_IndicatorWidth, nullptr, list) + 2 * margin;
        for (int i = 0; i < list->count(); ++i) {
            QListWidgetItem* item = list->item(i);
            const bool checkable = item->flags() & Qt::ItemIsUserCheckable;
            Measure(out, Describe(w, "item " + std::to_string(i)), item->text(), list->font(),
                    list->viewport()->width() - (checkable ? check : 0) - 2 * margin);
        }
    } else if (auto* picture = qobject_cast<CImageWnd*>(w)) {
        for (const CImageWnd::StripText& t : picture->StripTexts())
            Measure(out, Describe(w, "caption"), t.text, CImageWnd::CaptionFont(), t.room);
    }
}

// Whether a window draws a frame line down its left side, below a pop-up's title band: the pop-ups'
// frame or a settings page's.
inline bool DrawsLeftFrame(const QImage& shot)
{
    if (shot.height() < 60) return false;
    const QColor frame(shot.pixel(0, 50));
    if (frame != QColor(40, 115, 160) && frame != QColor(39, 110, 155)) return false;
    for (int y = 50; y < shot.height() - 1; ++y)
        if (QColor(shot.pixel(0, y)) != frame) return false;
    return true;
}

// Where a left-aligned label's text begins, in root's coordinates.
inline int TextLeft(QLabel* label, QWidget* root)
{
    const int inset = label->contentsRect().left() + label->margin() + std::max(0, label->indent());
    return label->mapTo(root, QPoint(inset, 0)).x();
}

// The texts of a message box, each wording in the box made for it.
inline std::vector<Offender> MessageBoxOffenders(const CMessageInfoBox& box)
{
    std::vector<Offender> out;
    const QString shown = AnsiToQString(box.GetText());
    const QFontMetrics m(CMessageInfoBox::MessageFont());
    constexpr int kMostBytes = 127;  // what the box keeps of a message
    if (std::strlen(box.GetText()) >= kMostBytes)
        out.push_back({"message box", "", shown, 0, 0, "holds a message cut at 127 bytes"});
    const auto wordings = LanguageTexts::Get().Wordings(shown);
    const int current = TSingleton<CLanguage>::GetInstance()->GetLanguageType();
    for (size_t l = 0; l < kLanguages.size(); ++l) {
        std::vector<QString> texts = int(l) == current ? std::vector<QString>{shown} : wordings[l];
        for (const QString& text : texts) {
            const int bytes = static_cast<int>(ToAnsi(text.toStdString()).size());
            if (bytes > kMostBytes) {
                out.push_back({"message box", kLanguages[l], text, bytes, kMostBytes, "message longer than the box keeps (bytes)"});
                continue;
            }
            const int n = box.IsQuestion() ? std::max(bytes, 17) : bytes;
            const int room = CMessageInfoBox::MessageRect(CMessageInfoBox::BoxWidth(n)).width();
            const int width = m.horizontalAdvance(text);
            if (width >= room) out.push_back({"message box", kLanguages[l], text, width, room - 1, {}});
        }
    }
    return out;
}

// The texts of root and of its children shown with it that do not fit their boxes.
inline std::vector<Offender> Offenders(QWidget* root)
{
    std::vector<Offender> out;
    // The captions the window paints itself, heard of while it is drawn once.
    std::vector<ui::BandCaption> captions;
    ui::SetBandCaptionObserver([&captions](const ui::BandCaption& c) {
        const auto same = [&c](const ui::BandCaption& o) { return o.text == c.text && o.on == c.on && o.box == c.box; };
        if (std::none_of(captions.begin(), captions.end(), same)) captions.push_back(c);
    });
    QHash<QWidget*, bool> framed{{root, DrawsLeftFrame(root->grab().toImage())}};
    ui::SetBandCaptionObserver({});
    for (const ui::BandCaption& c : captions) {
        Measure(out, "band caption", c.text, ui::BandCaptionFont(), c.room + 1);
        // Its text stands clear of the controls on the widget it is painted on.
        if (!c.on) continue;
        for (const QWidget* w : c.on->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
            if (!w->isVisibleTo(root) || w->isWindow()) continue;
            const QRect at = w->geometry();
            if (!at.intersects(c.box.adjusted(-kCaptionGap, 0, kCaptionGap, 0))) continue;
            const int gap = std::max(at.left() - c.box.right(), c.box.left() - at.right()) - 1;  // below 0: over it
            out.push_back({Describe(w), "", c.text, gap, kCaptionGap, "a painted caption stands this close to the control"});
        }
    }
    MeasureControl(out, root);
    for (QWidget* w : root->findChildren<QWidget*>()) {
        if (!w->isVisibleTo(root) || w->isWindow()) continue;
        MeasureControl(out, w);
        auto* label = qobject_cast<QLabel*>(w);
        if (!label || label->text().trimmed().isEmpty() || !(label->alignment() & Qt::AlignLeft)) continue;
        // The nearest window or page around the label that draws a frame down its left side.
        for (QWidget* around = label->parentWidget(); around; around = around->parentWidget()) {
            if (!framed.contains(around)) framed.insert(around, DrawsLeftFrame(around->grab().toImage()));
            if (framed.value(around)) {
                const int left = TextLeft(label, around);
                if (left < kBorderGap)
                    out.push_back({Describe(w), "", label->text(), left, kBorderGap, "text stands too close to the window's left frame"});
                break;
            }
            if (around == root) break;
        }
    }
    return out;
}

inline void Report(const Offender& o, const std::string& page)
{
    if (!o.fault.empty())
        ADD_FAILURE() << "layout fault: " << page << " | " << o.control << " | " << o.language << " | \""
                      << o.text.toStdString() << "\" | " << o.fault << " | " << o.width << " px, " << o.room << " px";
    else
        ADD_FAILURE() << "text wider than its box: " << page << " | " << o.control << " | " << o.language << " | \""
                      << o.text.toStdString() << "\" | " << o.width << " px > " << o.room << " px";
}

// A test failure for each offender of root, naming the page it was seen on.
inline void ExpectTextsFit(QWidget* root, const std::string& page)
{
    for (const Offender& o : Offenders(root)) Report(o, page);
}

// Every message box a test shows is measured as it opens.
[[maybe_unused]] inline const bool kMessageBoxesMeasured = (SetMessageBoxObserver([](CMessageInfoBox& box) {
                                                               for (const Offender& o : MessageBoxOffenders(box))
                                                                   Report(o, "message box");
                                                           }),
                                                           true);

}  // namespace textfit
