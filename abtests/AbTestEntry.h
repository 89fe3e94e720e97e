// One A/B test of the service layer: its slot number, its name and the cases it can take.
// The registry hands these to the system service, which draws one case per live test.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace Pelkin::HyperCasual {

class AbTestEntry {
public:
    AbTestEntry(int index, std::string prefix, std::vector<std::string> values)
        : index(index), prefix(std::move(prefix)), values(std::move(values)) {}

    // A two-case test whose cases are "on" and "off", in this order.
    static AbTestEntry CreateBool(int index, std::string prefix) {
        return AbTestEntry(index, std::move(prefix), {"on", "off"});
    }

    // Slot number; also the position of the test's draw in the stored list.
    int Index() const { return index; }
    // Draws are stored as prefix + "_" + case.
    const std::string& Prefix() const { return prefix; }
    // A test is live only with two or more cases.
    const std::vector<std::string>& Values() const { return values; }

private:
    int index;
    std::string prefix;
    std::vector<std::string> values;
};

// The active entries by slot: position i holds the live test with index i, or none.
using AbTestEntries = std::vector<std::optional<AbTestEntry>>;

} // namespace Pelkin::HyperCasual
