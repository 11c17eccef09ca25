#include "ui/transform/CropToolBar.h"

#include "session/EditorSession.h"
#include "transform/CropTool.h"
#include "transform/TransformState.h"
#include "ui/widgets/Theme.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>

#include <cmath>

namespace lv::ui {

namespace {
const char* const ratioNames[] = {"Free", "Original", "1:1", "4:3", "3:4", "16:9", "9:16"};
}

CropToolBar::CropToolBar(EditorSession& session, QWidget* parent)
    : QWidget(parent), session_(session), watcher_(this, [this] { refresh(); })
{
    setObjectName("cropToolBar");
    setFont(optionsBarFont());
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(18, 0, 18, 0);
    row->setSpacing(14);
    auto* title = new QLabel(tr("Crop"), this);
    title->setFont(optionsBarTitleFont());
    row->addWidget(title);

    auto* ratioLabel = new QLabel(tr("Ratio"), this);
    row->addWidget(ratioLabel);
    ratio_ = new QComboBox(this);
    ratio_->setObjectName("cropRatio");
    ratio_->setAccessibleName(tr("Ratio"));
    for (const char* name : ratioNames) ratio_->addItem(tr(name), QString::fromLatin1(name));
    ratioLabel->setBuddy(ratio_);
    connect(ratio_, &QComboBox::activated, this, [this](int i) {
        chooseCropRatio(session_, ratio_->itemData(i).toString().toStdString());
    });
    row->addWidget(ratio_);

    size_ = new QLabel(this);
    size_->setObjectName("cropSize");
    // The bar's font has digits of one width, so the read-out does not jitter.
    row->addWidget(size_);
    row->addStretch(1);

    cancel_ = new QPushButton(tr("Cancel"), this);
    cancel_->setObjectName("cropCancel");
    connect(cancel_, &QPushButton::clicked, this, [this] { clearCropRect(session_); });
    row->addWidget(cancel_);
    apply_ = new QPushButton(tr("Apply Crop"), this);
    apply_->setObjectName("cropApply");
    connect(apply_, &QPushButton::clicked, this, [this] { commitCrop(session_); });
    row->addWidget(apply_);

    TransformState& state = transformState(session_);
    watcher_.watch(state.cropRect.changed());
    watcher_.watch(state.cropRatioChoice.changed());
    watcher_.watch(session_.project.document.changed());
    watcher_.watch(session_.busy.showsBusy.changed());
    refresh();
}

CropToolBar::~CropToolBar()
{
    watcher_.clear();
    for (QObject* child : findChildren<QObject*>()) QObject::disconnect(child, nullptr, this, nullptr);
}

void CropToolBar::refresh()
{
    const TransformState& state = transformState(session_);
    setEnabled(session_.document().has_value() && !session_.busy.showsBusy.get());
    const int index = ratio_->findData(QString::fromStdString(state.cropRatioChoice.get()));
    ratio_->setCurrentIndex(std::max(0, index));
    const auto& rect = state.cropRect.get();
    size_->setVisible(rect.has_value());
    if (rect)
        size_->setText(QStringLiteral("%1 × %2 px")
                           .arg(static_cast<long long>(std::trunc(rect->width())))
                           .arg(static_cast<long long>(std::trunc(rect->height()))));
    cancel_->setEnabled(rect.has_value());
    apply_->setEnabled(rect.has_value());
}

} // namespace lv::ui
