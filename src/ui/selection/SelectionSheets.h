#pragma once
// The selection's two dialogs, shown in floating panels while their edit is
// open in the session: the amount for Expand, Contract or Feather, and Color
// Range. Neither keeps values of its own beyond the typed amount; closing the
// panel cancels.

#include "selection/SelectionSettings.h"
#include "ui/widgets/NoticeWatcher.h"
#include "ui/widgets/Sheet.h"

#include <cstdint>
#include <memory>
#include <optional>

class QAbstractButton;
class QCheckBox;
class QLabel;

namespace lv::ui {

class ValueRow;

// The largest amount an operation accepts: 250 for Feather, 500 otherwise.
int64_t selectionAmountLimit(SelectionAmountOperation operation);
// The typed amount: an optional sign and decimal digits (white space around
// them ignored), from 1 to the limit; none otherwise ("12px", "1.5", "1e3", "+").
std::optional<int64_t> parseSelectionAmount(const QString& text, int64_t limit);
// "Expand Selection", "Contract Selection", "Feather Selection".
QString selectionAmountTitle(SelectionAmountOperation operation);

class SelectionAmountSheet final : public Sheet {
    Q_OBJECT
public:
    SelectionAmountSheet(std::shared_ptr<EditorSession> session, SelectionAmountOperation operation,
                         QWidget* parent = nullptr);
    ~SelectionAmountSheet() override;

    SelectionAmountOperation operation() const { return operation_; }
    ValueRow* amountRow() const { return row_; }
    QLabel* hint() const { return hint_; }
    std::optional<int64_t> amount() const;

protected:
    bool canConfirm() const override;
    void confirmed() override;
    void cancelled() override;
    void showEvent(QShowEvent* event) override;

private:
    void textChanged();

    SelectionAmountOperation operation_;
    int64_t limit_;
    std::optional<int64_t> amount_; // the typed text's amount; none while it is not one
    ValueRow* row_;
    QLabel* hint_;
};

class ColorRangeSheet final : public Sheet {
    Q_OBJECT
public:
    explicit ColorRangeSheet(std::shared_ptr<EditorSession> session, QWidget* parent = nullptr);
    ~ColorRangeSheet() override;

    ValueRow* fuzzinessRow() const { return fuzziness_; }
    QCheckBox* invertBox() const { return invert_; }
    QAbstractButton* modeButton(int mode) const { return modes_[mode]; }
    QLabel* previewBox() const { return preview_; }
    // Reads the open edit again.
    void refresh();

protected:
    bool canConfirm() const override;
    void confirmed() override;
    void cancelled() override;

private:
    ValueRow* fuzziness_;
    QCheckBox* invert_;
    QAbstractButton* modes_[3];
    QLabel* preview_;
    QLabel* instruction_;
    QLabel* error_;
    NoticeWatcher watcher_;
};

} // namespace lv::ui
