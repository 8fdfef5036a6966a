/*
 * Plain value types for the rows of a project's production lists, each paired with a JsonCodable
 * specialisation. The generic QList coder calls these through JsonEncoder and JsonDecoder, so
 * whole lists are coded row by row.
 */
#pragma once

#include <RivoraCore/JsonCoding.h>

namespace rivora {

// One row of the input list.
struct InputChannel {
    QUuid id;
    // Empty is distinct from 0: the two compare unequal.
    std::optional<qint64> channel;
    QString source;
    QString microphoneOrDI;
    QString stand;
    bool phantomPower = false;
    QString notes;
    std::optional<QUuid> plotItemID;

    // Compares id too, so rows with equal content but different identifiers are unequal.
    bool operator==(const InputChannel&) const = default;
};

struct MonitorMix {
    QUuid id;
    std::optional<qint64> number;
    QString name;
    QString type;
    QString outputPatch;
    QString notes;
    std::optional<QUuid> plotItemID;

    bool operator==(const MonitorMix&) const = default;
};

struct EquipmentRequirement {
    QUuid id;
    QString category;
    QString item;
    // Signed with no bound here, so zero and negative counts can be held.
    qint64 quantity = 0;
    QString suppliedBy;
    QString notes;
    std::optional<QUuid> plotItemID;

    bool operator==(const EquipmentRequirement&) const = default;
};

struct ProjectNote {
    QUuid id;
    QString title;
    QString body;

    bool operator==(const ProjectNote&) const = default;
};

// The primary template has no definition, so code that encodes or decodes a row must include this
// header to compile.
template <> struct JsonCodable<InputChannel> {
    static QJsonValue encode(const InputChannel& value, const JsonEncoder& encoder);
    static InputChannel decode(const JsonDecoder& decoder);
};
template <> struct JsonCodable<MonitorMix> {
    static QJsonValue encode(const MonitorMix& value, const JsonEncoder& encoder);
    static MonitorMix decode(const JsonDecoder& decoder);
};
template <> struct JsonCodable<EquipmentRequirement> {
    static QJsonValue encode(const EquipmentRequirement& value, const JsonEncoder& encoder);
    static EquipmentRequirement decode(const JsonDecoder& decoder);
};
template <> struct JsonCodable<ProjectNote> {
    static QJsonValue encode(const ProjectNote& value, const JsonEncoder& encoder);
    static ProjectNote decode(const JsonDecoder& decoder);
};

} // namespace rivora
