#include "match.h"

#include <algorithm>
#include <charconv>

namespace ostrevin {

void Match::start(MatchMode mode)
{
    end();
    if (mode == MatchMode::None) return;
    mode_ = mode;
    eventId_ = nextId_++;
}

void Match::end()
{
    mode_ = MatchMode::None;
    eventId_ = 0;
    records_.clear();
}

PlayerRecord* Match::findByName(const std::string& name)
{
    for (PlayerRecord& r : records_)
        if (r.name == name) return &r;
    return nullptr;
}

PlayerRecord* Match::findById(std::uint64_t id)
{
    if (id == 0) return nullptr;
    for (PlayerRecord& r : records_)
        if (r.id == id) return &r;
    return nullptr;
}

PlayerRecord* Match::findByCar(std::uint64_t carId)
{
    if (carId == 0) return nullptr;
    for (PlayerRecord& r : records_)
        if (r.car && r.car->id == carId) return &r;
    return nullptr;
}

PlayerRecord* Match::addPlayer(const std::string& name, std::uint8_t team)
{
    if (mode_ == MatchMode::None) return nullptr;
    PlayerRecord r;
    r.id = nextId_++;
    r.name = name;
    r.team = team;
    records_.push_back(std::move(r));
    return &records_.back();
}

bool Match::removePlayer(const std::string& name)
{
    auto it = std::find_if(records_.begin(), records_.end(), [&](const PlayerRecord& r) { return r.name == name; });
    if (it == records_.end()) return false;
    records_.erase(it);
    return true;
}

Car& Match::spawnCar(PlayerRecord& record)
{
    Car car;
    car.id = nextId_++;
    record.car = car;
    return *record.car;
}

std::string teamName(std::uint8_t team)
{
    switch (team) {
    case TEAM_BLUE: return "blue";
    case TEAM_ORANGE: return "orange";
    case TEAM_SPECTATOR: return "spectator";
    default: return std::to_string(team);
    }
}

std::optional<std::uint8_t> parseTeam(const std::string& text)
{
    if (text == "blue") return TEAM_BLUE;
    if (text == "orange") return TEAM_ORANGE;
    if (text == "spectator") return TEAM_SPECTATOR;
    unsigned value = 0;
    auto res = std::from_chars(text.data(), text.data() + text.size(), value);
    if (text.empty() || res.ec != std::errc() || res.ptr != text.data() + text.size() || value > 255)
        return std::nullopt;
    return static_cast<std::uint8_t>(value);
}

} // namespace ostrevin
