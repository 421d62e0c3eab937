// Snapshots: one network saved to a versioned little-endian binary file (".korvel") and
// restored exactly, generator state included. Layout in the README.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "model/Korvelmodel.h"

namespace korvel {

// Version 2 adds the parameter record (the schedule constants and RightEye) after the
// first map; version 1, written before parameters were data, still loads, as the defaults.
// Version 3 adds the input record (the input parameters, folders as text) after that; a
// network with the default inputs is written as version 2, which holds them.
// Version 4 adds the sheet record (CortexSize, RetinaSize, MapMargin) after the input
// record; only a network whose sheet parameters depart from their defaults is written so,
// and older versions load with the defaults. The first map then has the record's margin.
constexpr std::uint32_t SnapshotFormatVersion = 4;
// The version a snapshot of a network with `parameters` is written in.
std::uint32_t SnapshotVersionFor(const Parameters& parameters);
// Longest folder text a snapshot holds, in bytes.
constexpr std::size_t MaxSnapshotFolderBytes = 4096;
// Size in bytes of a snapshot written now of a network with `parameters` (the radii set
// how many weights it holds).
std::size_t SnapshotSize(const Parameters& parameters = DefaultParameters);

// The network's state, the generator's state and the first map (the preferred orientations
// measured right after construction with map margin `mapMargin`: rows and columns
// mapMargin … CortexSize − mapMargin − 1, by default 18 … 53) as file bytes.
// Throws std::invalid_argument unless `firstMap` holds exactly (CortexSize − 2·mapMargin)²
// angles (1,296 by default) or the margin is not one the parameters allow.
std::vector<unsigned char> EncodeSnapshot(const KORVEL& net, const std::vector<float>& firstMap,
                                          int mapMargin = DefaultMapMargin);

// A snapshot read and checked in full, ready to restore.
struct Snapshot {
    std::vector<unsigned char> bytes;
};

// Checks `size` bytes at `data`: magic, format version, parameters (a version 1 snapshot
// holds the defaults; those of version 2 pass CheckParameters), the sheet record against
// the header and the length (version 4), length and checksum. On
// success fills `snapshot`; else returns false with what is wrong in `error`.
bool DecodeSnapshot(const unsigned char* data, std::size_t size, Snapshot& snapshot, std::string& error);

// The step count a checked snapshot holds.
int SnapshotStepCount(const Snapshot& snapshot);
// The parameters a checked snapshot holds, its map margin included: the defaults for
// version 1.
Parameters SnapshotParameters(const Snapshot& snapshot);

// Puts a checked snapshot's state into `net` (its parameters, StepCount, sheets, every
// window weight), sets the generator's state, and returns the first map. LogStream is left
// as it was. `net` must have the snapshot's radii (construct it with SnapshotParameters);
// otherwise std::invalid_argument is thrown and nothing changes.
std::vector<float> RestoreSnapshot(const Snapshot& snapshot, KORVEL& net);

// Reads and checks a snapshot file; messages name the file.
bool ReadSnapshotFile(const std::string& path, Snapshot& snapshot, std::string& error);
// Writes a snapshot file under a temporary name and renames it into place when complete.
// A first map of another size than EncodeSnapshot takes is refused with an error before
// anything is written.
bool WriteSnapshotFile(const std::string& path, const KORVEL& net, const std::vector<float>& firstMap,
                       std::string& error, int mapMargin = DefaultMapMargin);

}  // namespace korvel
