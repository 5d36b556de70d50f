/*
 * Keeps the player records of one match in a vector with three indexes over it, so that lookups by
 * id, car id and name take constant time. places_ maps every id handed out since start, whether a
 * record's or a car's, to a position plus one. names_ is an open-addressed table of the first
 * position of each name, and sides_ holds the ascending positions on each side. addPlayer,
 * spawnCar, destroyCar and setTeam patch the indexes in place, while removePlayer shifts later
 * records and so rebuilds them all through reindex. A lookup checks the record it lands on, so an
 * out-of-date index entry gives nullptr.
 */
#include "match.h"

#include <algorithm>
#include <charconv>
#include <functional>

namespace ostrevin_host {

namespace {

// The standard hash widened to 64 bits: its low bits pick the first slot to probe in names_, and
// its high half is stored in that slot beside the position.
std::uint64_t nameHash(const std::string& name)
{
    return static_cast<std::uint64_t>(std::hash<std::string>()(name));
}

std::uint64_t hashPart(std::uint64_t hash) { return hash >> 32; }

} // namespace

// Any earlier match ends first, so start(None) only ends one. The event takes the next id and
// firstId_ is set just past it, so each record and car id of this match indexes places_ from 0:
// with nextId_ at 5, the event is 5, firstId_ is 6, and the first player, id 6, lands in
// places_[0].
void Match::start(MatchMode mode)
{
    end();
    if (mode == MatchMode::None) return;
    mode_ = mode;
    eventId_ = nextId_++;
    firstId_ = nextId_;
}

// nextId_ and firstId_ are not reset, so ids keep rising across matches; with places_ empty, at()
// finds nothing for the old ids.
void Match::end()
{
    mode_ = MatchMode::None;
    eventId_ = 0;
    records_.clear();
    places_.clear();
    names_.clear();
    namesUsed_ = 0;
    for (std::vector<std::uint32_t>& side : sides_) side.clear();
}

PlayerRecord* Match::at(std::uint64_t id)
{
    // Testing id < firstId_ first keeps the subtraction from wrapping; a place of 0 means nothing
    // is there, any other place is the position plus one.
    if (id < firstId_ || id - firstId_ >= places_.size()) return nullptr;
    const std::uint32_t place = places_[id - firstId_];
    return place ? &records_[place - 1] : nullptr;
}

void Match::place(std::uint64_t id, std::size_t position)
{
    // Needs id >= firstId_, which every id taken from nextId_ since start meets. The table grows
    // with zeros to cover the id: with firstId_ 6, id 9 and position 0, places_[3] becomes 1.
    const std::uint64_t index = id - firstId_;
    if (index >= places_.size()) places_.resize(index + 1, 0);
    places_[index] = static_cast<std::uint32_t>(position + 1);
}

PlayerRecord* Match::findByName(const std::string& name)
{
    if (names_.empty()) return nullptr;
    const std::uint64_t hash = nameHash(name);
    // The mask needs a power-of-two size and the probe needs a free slot to stop; indexName's
    // growth to 64, 128 and so on, kept at most half full, provides both.
    const std::size_t mask = names_.size() - 1;
    for (std::size_t i = hash & mask;; i = (i + 1) & mask) {
        const std::uint64_t slot = names_[i];
        if (slot == 0) return nullptr;
        // Matching high halves first avoids reading records whose hash differs; the name
        // comparison then rules out two names that share a high half.
        if ((slot >> 32) == hashPart(hash)) {
            PlayerRecord& r = records_[(slot & 0xffffffffu) - 1];
            if (r.name == name) return &r;
        }
    }
}

void Match::indexName(std::size_t position)
{
    const std::string& name = records_[position].name;
    if (findByName(name)) return;  // an earlier record of that name stays the one found
    // Grows when one more name would fill more than half the table: from 0 slots to 64 on the
    // first name, and from 64 to 128 at the 33rd.
    if ((namesUsed_ + 1) * 2 > names_.size()) {
        // Twice as large, and every record placed again in order.
        std::vector<std::uint64_t> grown(std::max<std::size_t>(64, names_.size() * 2), 0);
        names_.swap(grown);
        namesUsed_ = 0;
        // Indexing positions 0 to position - 1 in order keeps the earliest record of each name as
        // the one found.
        for (std::size_t p = 0; p < position; ++p) indexName(p);
        if (findByName(name)) return;
    }
    const std::uint64_t hash = nameHash(name);
    const std::size_t mask = names_.size() - 1;
    std::size_t i = hash & mask;
    while (names_[i] != 0) i = (i + 1) & mask;
    // position + 1 is never 0, so a filled slot never reads as empty.
    names_[i] = (hashPart(hash) << 32) | (static_cast<std::uint64_t>(position) + 1);
    ++namesUsed_;
}

PlayerRecord* Match::findById(std::uint64_t id)
{
    PlayerRecord* r = at(id);
    // Record and car ids share places_, so a car id lands on its owner's record; the id comparison
    // turns that away, as it does a place left out of date.
    return r && r->id == id ? r : nullptr;
}

PlayerRecord* Match::findByCar(std::uint64_t carId)
{
    PlayerRecord* r = at(carId);
    // A place left by a car the record no longer has fails the comparison with its current car's
    // id.
    return r && r->car && r->car->id == carId ? r : nullptr;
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
    place(records_.back().id, position);
    indexName(position);
    // Appending keeps each side's positions ascending, which setTeam's binary searches need.
    sides_[std::size_t(sideOf(team))].push_back(static_cast<std::uint32_t>(position));
    return &records_.back();
}

bool Match::removePlayer(const std::string& name)
{
    PlayerRecord* r = findByName(name);
    if (!r) return false;
    // Erasing moves every later record down one position, so all three indexes are rebuilt rather
    // than patched.
    records_.erase(records_.begin() + (r - records_.data()));
    reindex();
    return true;
}

Car& Match::spawnCar(PlayerRecord& record)
{
    Car car;
    car.id = nextId_++;
    // The old car's place is cleared only while it still points here. record must lie inside
    // records_, as its position comes from pointer subtraction.
    if (record.car && at(record.car->id) == &record) places_[record.car->id - firstId_] = 0;
    record.car = car;
    place(car.id, static_cast<std::size_t>(&record - records_.data()));
    return *record.car;
}

bool Match::destroyCar(PlayerRecord& record)
{
    if (!record.car) return false;
    if (at(record.car->id) == &record) places_[record.car->id - firstId_] = 0;
    record.car.reset();
    return true;
}

void Match::setTeam(PlayerRecord& record, std::uint8_t team)
{
    // Two teams on the same side, such as 255 and 7 (both Neither), only change the number;
    // otherwise the position leaves one sorted list and is inserted in order into the other.
    const Side from = sideOf(record.team), to = sideOf(team);
    record.team = team;
    if (from == to) return;
    const std::uint32_t position = static_cast<std::uint32_t>(&record - records_.data());
    std::vector<std::uint32_t>& old = sides_[std::size_t(from)];
    auto at = std::lower_bound(old.begin(), old.end(), position);
    if (at != old.end() && *at == position) old.erase(at);
    std::vector<std::uint32_t>& now = sides_[std::size_t(to)];
    now.insert(std::lower_bound(now.begin(), now.end(), position), position);
}

void Match::reindex()
{
    for (std::vector<std::uint32_t>& side : sides_) side.clear();
    // Places keep their size but become 0, so the ids of removed records read as empty. Rebuilding
    // in position order keeps sides_ ascending and names_ on the first record of each name.
    std::fill(places_.begin(), places_.end(), 0);
    std::fill(names_.begin(), names_.end(), 0);
    namesUsed_ = 0;
    for (std::size_t i = 0; i < records_.size(); ++i) {
        const PlayerRecord& r = records_[i];
        place(r.id, i);
        indexName(i);
        if (r.car) place(r.car->id, i);
        sides_[std::size_t(sideOf(r.team))].push_back(static_cast<std::uint32_t>(i));
    }
}

Side sideOf(std::uint8_t team)
{
    // Only 0 and 1 are sides of their own; the spectator number and every other value fall into
    // Neither.
    return team == TEAM_BLUE ? Side::Blue : team == TEAM_ORANGE ? Side::Orange : Side::Neither;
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
    // from_chars takes no sign or white space and must use the whole text, so "+1", " 1" and "12x"
    // give no value, while "007" reads as 7 and "300" fails the range check.
    auto res = std::from_chars(text.data(), text.data() + text.size(), value);
    if (text.empty() || res.ec != std::errc() || res.ptr != text.data() + text.size() || value > 255)
        return std::nullopt;
    return static_cast<std::uint8_t>(value);
}

} // namespace ostrevin_host
