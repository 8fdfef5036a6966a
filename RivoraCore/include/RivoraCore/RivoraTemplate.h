#pragma once

#include <RivoraCore/RivoraProject.h>

#include <QHash>

namespace rivora {

// The built-in starting points for a new project, in gallery order.
enum class RivoraTemplateID { soloAcoustic, powerTrio, electronicDuo, fivePieceBand };

// The raw value is also the template's identity.
template <> struct RawValueEnum<RivoraTemplateID> {
    static constexpr std::array<std::pair<RivoraTemplateID, const char*>, 4> cases{{
        {RivoraTemplateID::soloAcoustic, "solo_acoustic"},
        {RivoraTemplateID::powerTrio, "power_trio"},
        {RivoraTemplateID::electronicDuo, "electronic_duo"},
        {RivoraTemplateID::fivePieceBand, "five_piece_band"},
    }};
};

inline size_t qHash(RivoraTemplateID id, size_t seed = 0) noexcept
{
    return qHash(rawValue(id), seed);
}

// The texts a template gallery shows for a template.
QString title(RivoraTemplateID id);
QString summary(RivoraTemplateID id);
// The name of a system symbol image.
QString systemImage(RivoraTemplateID id);

// A template and its ready-made project.
class RivoraTemplate {
public:
    RivoraTemplate(RivoraTemplateID id, RivoraProject project) : m_id(id), m_project(std::move(project)) {}

    RivoraTemplateID id() const { return m_id; }
    const RivoraProject& project() const { return m_project; }

    // One template per RivoraTemplateID, in allCases order. Built once per
    // process on first use; every later call sees the same projects, with the
    // same identifiers and time stamps.
    static const QList<RivoraTemplate>& all();

private:
    RivoraTemplateID m_id;
    RivoraProject m_project;
};

} // namespace rivora
