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
    byId_.clear();
    byCar_.clear();
    byName_.clear();
}

PlayerRecord* Match::findByName(const std::string& name)
{
    auto it = byName_.find(name);
    return it != byName_.end() ? &records_[it->second] : nullptr;
}

PlayerRecord* Match::findById(std::uint64_t id)
{
    if (id == 0) return nullptr;
    auto it = byId_.find(id);
    return it != byId_.end() ? &records_[it->second] : nullptr;
}

PlayerRecord* Match::findByCar(std::uint64_t carId)
{
    if (carId == 0) return nullptr;
    auto it = byCar_.find(carId);
    if (it == byCar_.end()) return nullptr;
    PlayerRecord& r = records_[it->second];
    if (r.car && r.car->id == carId) return &r;
    byCar_.erase(it);  // the car was taken away through the record
    return nullptr;
}

PlayerRecord* Match::addPlayer(const std::string& name, std::uint8_t team)
{
    if (mode_ == MatchMode::None) return nullptr;
    PlayerRecord r;
    r.id = nextId_++;
    r.name = name;
    r.team = team;
    const std::size_t position = records_.size();
    records_.push_back(std::move(r));
    byId_.emplace(records_.back().id, position);
    byName_.emplace(name, position);  // an earlier record of that name stays the one found
    return &records_.back();
}

bool Match::removePlayer(const std::string& name)
{
    auto it = byName_.find(name);
    if (it == byName_.end()) return false;
    records_.erase(records_.begin() + static_cast<std::ptrdiff_t>(it->second));
    reindex();
    return true;
}

Car& Match::spawnCar(PlayerRecord& record)
{
    Car car;
    car.id = nextId_++;
    if (record.car) byCar_.erase(record.car->id);
    record.car = car;
    byCar_[car.id] = static_cast<std::size_t>(&record - records_.data());
    return *record.car;
}

bool Match::destroyCar(PlayerRecord& record)
{
    if (!record.car) return false;
    byCar_.erase(record.car->id);
    record.car.reset();
    return true;
}

void Match::reindex()
{
    byId_.clear();
    byCar_.clear();
    byName_.clear();
    for (std::size_t i = 0; i < records_.size(); ++i) {
        const PlayerRecord& r = records_[i];
        byId_.emplace(r.id, i);
        byName_.emplace(r.name, i);
        if (r.car) byCar_.emplace(r.car->id, i);
    }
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
