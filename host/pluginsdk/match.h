// The simulated match: none, a local match that this game hosts, or an
// online match joined as a client; its player records in order, each with a
// team number and at most one car.
#pragma once

#include <ostrevin/export.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace ostrevin_host {

enum : std::uint8_t { TEAM_BLUE = 0, TEAM_ORANGE = 1, TEAM_SPECTATOR = 255 };

struct Car {
    std::uint64_t id = 0;
    float scale = 1.0f;
    float mass = 180.0f;
};

struct PlayerRecord {
    std::uint64_t id = 0;
    std::string name;
    std::uint8_t team = TEAM_SPECTATOR;
    std::optional<Car> car;
};

enum class MatchMode { None, Server, Client };

/// The records of blue, of orange, and of every other team number together.
enum class Side : std::uint8_t { Blue, Orange, Neither };
OSTREVIN_SDK_API Side sideOf(std::uint8_t team);

class OSTREVIN_SDK_API Match {
public:
    MatchMode mode() const { return mode_; }
    /// The match's game-event id; 0 when there is none.
    std::uint64_t eventId() const { return eventId_; }

    /// Starts a new match (ending the one before); its list is empty.
    void start(MatchMode mode);
    void end();

    /// The records in order. A record's car's scale and mass may be changed
    /// through the pointers below; its team changes through setTeam, and
    /// records and cars come and go only through this class, which keeps
    /// them indexed.
    const std::vector<PlayerRecord>& records() const { return records_; }
    /// The positions in records() of the records on one side, in order: a
    /// view finds the first records of a side without walking the others.
    const std::vector<std::uint32_t>& positionsOn(Side side) const { return sides_[std::size_t(side)]; }

    /// Each of these takes constant time, whatever the number of records.
    /// The first record with that name, or nullptr.
    PlayerRecord* findByName(const std::string& name);
    PlayerRecord* findById(std::uint64_t id);
    /// The record that has the car `carId`, or nullptr.
    PlayerRecord* findByCar(std::uint64_t carId);

    /// Appends a record (constant time, amortised); nullptr when there is no
    /// match. The pointers that this class handed out before may move.
    PlayerRecord* addPlayer(const std::string& name, std::uint8_t team);
    /// Removes the first record with that name (linear in the records).
    bool removePlayer(const std::string& name);
    /// Gives the record a new car (scale 1.0, mass 180.0), replacing any.
    Car& spawnCar(PlayerRecord& record);
    /// Takes the record's car away; false when it had none.
    bool destroyCar(PlayerRecord& record);
    /// Moves the record to another team (linear in the records of the two
    /// sides when it changes side, constant otherwise).
    void setTeam(PlayerRecord& record, std::uint8_t team);

private:
    void reindex();

    MatchMode mode_ = MatchMode::None;
    std::uint64_t eventId_ = 0;
    std::vector<PlayerRecord> records_;
    PlayerRecord* at(std::uint64_t id);
    void place(std::uint64_t id, std::size_t position);
    void indexName(std::size_t position);

    // Where each record and each car of this match is: one place (its
    // position in records_, plus one) per id handed out since the match
    // began, as records and cars take their ids from one sequence. An entry
    // may outlive what it names (a car reset through a record's pointer):
    // every lookup checks the record it lands on.
    std::uint64_t firstId_ = 0;
    std::vector<std::uint32_t> places_;
    // The first record of each name: an open-addressed table of the name's
    // hash (high half) and its position plus one (low half), at most half
    // full; a lookup compares the name of the record it lands on.
    std::vector<std::uint64_t> names_;
    std::size_t namesUsed_ = 0;
    std::uint64_t nextId_ = 1;  // one sequence for events, records and cars
    // The positions of each side's records, ascending.
    std::vector<std::uint32_t> sides_[3];
};

/// "blue", "orange", "spectator" or the number.
OSTREVIN_SDK_API std::string teamName(std::uint8_t team);
/// Reads "blue", "orange", "spectator" or a number 0 to 255.
OSTREVIN_SDK_API std::optional<std::uint8_t> parseTeam(const std::string& text);

} // namespace ostrevin_host
