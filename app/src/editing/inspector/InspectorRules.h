#pragma once

#include <RivoraCore/PlotItem.h>
#include <RivoraCore/RivoraProject.h>

#include <QList>
#include <QLocale>
#include <QString>

#include <optional>

namespace tarvelo::InspectorRules {

// The inspector's subtitle for the number of selected symbols; `label` is the
// one symbol's label.
QString headerSubtitle(qsizetype count, const QString& label);

// Text entered in a number field, read in `locale`; none when it does not
// parse or is not finite. Group separators are accepted.
std::optional<double> parseNumber(const QString& text, const QLocale& locale);

// Whether the label field's text shows `label`: the label itself, or its
// start followed by the ellipsis that stands for the rest, as a label cut for
// showing is written in the field.
bool fieldShowsLabel(const QString& field, const QString& label);

// The label after the user changed its field from `before` to `after`. Where
// `before` showed the label cut, the characters the user left alone keep the
// label's own, the ellipsis standing for the rest the field does not show:
// typing in the shown start keeps the rest, and the rest goes only with the
// ellipsis. Otherwise the label is the field's text.
QString editedLabel(const QString& label, const QString& before, const QString& after);
// A number as a field shows it in `locale`, with `decimals` fraction digits.
QString formatNumber(double value, int decimals, const QLocale& locale);

// What a commit stores. None means: write nothing.
std::optional<double> positionValue(double entered);
std::optional<double> sizeValue(double entered);
std::optional<double> rotationValue(double entered);
// Metres entered, millimetres stored; none removes the riser height.
std::optional<double> riserHeightMillimeters(const std::optional<double>& enteredMeters);
// None removes the height above the support.
std::optional<double> placementHeightMillimeters(double entered);
// Metres entered, millimetres stored (1 m … 1000 m); none writes nothing.
std::optional<double> stageLengthMillimeters(double enteredMeters);

// The common rotation, or none (empty list, or rotations not exactly equal).
std::optional<double> sharedRotation(const QList<rivora::PlotItem>& items);
// The symbols whose rotation differs from `degrees`, set to it.
QList<rivora::PlotItem> rotated(const QList<rivora::PlotItem>& items, double degrees);
// True when the list is not empty and every symbol has the flag set.
bool sharedFlag(const QList<rivora::PlotItem>& items, bool rivora::PlotItem::*flag);
bool sharedLabelVisible(const QList<rivora::PlotItem>& items);
// The symbols whose flag differs from `value`, set to it.
QList<rivora::PlotItem> withFlag(const QList<rivora::PlotItem>& items, bool rivora::PlotItem::*flag,
                                 bool value);
QList<rivora::PlotItem> withLabelVisible(const QList<rivora::PlotItem>& items, bool value);

// Items of the project in the selection, in project order.
QList<rivora::PlotItem> selectedItems(const rivora::RivoraProject& project, const QSet<QUuid>& selection);

// The surfaces the symbol may stand on in 3D, in project order: visible
// items other than the symbol that offer a surface and do not, directly or
// through other surfaces, stand on the symbol. One identifier map serves
// every candidate.
QList<rivora::PlotItem> supportCandidates(const rivora::RivoraProject& project, const rivora::PlotItem& item);
// The text of a candidate's entry.
QString supportTitle(const rivora::PlotItem& candidate);

// The captions of the catalogue profile of an asset ("6 strings",
// "2 inputs · 4 outputs"); empty without a profile.
QStringList catalogueCaptions(const QString& assetID);

// The layer the symbols share, or none (none at all, or several).
std::optional<QUuid> commonLayer(const QList<rivora::PlotItem>& items);

} // namespace tarvelo::InspectorRules
