// voxgen DESCRIPTION.txt OUT.vox: builds a voxel model from a short text description, one
// command a line (a line starting with '#' is a comment). The model's y axis is up, as the game reads it.
//   size X Y Z                       model size (each 1 to 256); first
//   colour NAME #RRGGBB              names a palette colour (up to 255)
//   box X0 Y0 Z0 X1 Y1 Z1 NAME       fills the cells of the inclusive box
//   sphere CX CY CZ R NAME           fills cells whose centre lies within R of (CX, CY, CZ)
//   cylinder CX CZ Y0 Y1 R NAME      upright cylinder around the cell-centre line (CX, CZ)
//   carve box|sphere|cylinder ...    the same shapes without a colour: empties their cells
//   layer Y0 Y1 NAME                 recolours the filled cells with Y0 <= y <= Y1
//   stripe AXIS STEP NAME            recolours every filled cell whose AXIS coordinate / STEP is odd
//   mirror AXIS                      copies the lower half onto the upper half along x, y or z
#include "engine/vox/VoxWriter.h"

#include <cmath>
#include <cstdio>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace {

struct Model {
    int sx = 0, sy = 0, sz = 0;
    // Colour index per cell, 0 = empty.
    std::vector<uint8_t> cells;
    std::map<std::string, uint8_t> names;
    std::array<engine::Color32, 256> palette{};
    int colours = 0;

    bool Inside(int x, int y, int z) const {
        return x >= 0 && y >= 0 && z >= 0 && x < sx && y < sy && z < sz;
    }
    uint8_t& At(int x, int y, int z) { return cells[size_t((x * sy + y) * sz + z)]; }
};

bool Fail(const std::string& where, const std::string& what) {
    std::fprintf(stderr, "%s: %s\n", where.c_str(), what.c_str());
    return false;
}

bool ParseColour(const std::string& text, engine::Color32& out) {
    if (text.size() != 7 || text[0] != '#') return false;
    unsigned v = 0;
    if (std::sscanf(text.c_str() + 1, "%6x", &v) != 1) return false;
    out = engine::Color32{uint8_t(v >> 16), uint8_t(v >> 8), uint8_t(v), 255};
    return true;
}

// Runs `fill` on every cell of the shape; false when the arguments do not parse.
template <class F>
bool Shape(const std::string& kind, std::istringstream& in, Model& m, F fill) {
    if (kind == "box") {
        int x0, y0, z0, x1, y1, z1;
        if (!(in >> x0 >> y0 >> z0 >> x1 >> y1 >> z1)) return false;
        for (int x = std::min(x0, x1); x <= std::max(x0, x1); ++x)
            for (int y = std::min(y0, y1); y <= std::max(y0, y1); ++y)
                for (int z = std::min(z0, z1); z <= std::max(z0, z1); ++z)
                    if (m.Inside(x, y, z)) fill(x, y, z);
        return true;
    }
    if (kind == "sphere") {
        float cx, cy, cz, r;
        if (!(in >> cx >> cy >> cz >> r)) return false;
        for (int x = 0; x < m.sx; ++x)
            for (int y = 0; y < m.sy; ++y)
                for (int z = 0; z < m.sz; ++z) {
                    const float dx = x + 0.5f - cx, dy = y + 0.5f - cy, dz = z + 0.5f - cz;
                    if (dx * dx + dy * dy + dz * dz <= r * r) fill(x, y, z);
                }
        return true;
    }
    if (kind == "cylinder") {
        float cx, cz, r;
        int y0, y1;
        if (!(in >> cx >> cz >> y0 >> y1 >> r)) return false;
        for (int x = 0; x < m.sx; ++x)
            for (int y = std::max(0, std::min(y0, y1)); y <= std::min(m.sy - 1, std::max(y0, y1)); ++y)
                for (int z = 0; z < m.sz; ++z) {
                    const float dx = x + 0.5f - cx, dz = z + 0.5f - cz;
                    if (dx * dx + dz * dz <= r * r) fill(x, y, z);
                }
        return true;
    }
    return false;
}

bool Build(std::istream& text, const std::string& name, Model& m) {
    std::string line;
    int number = 0;
    while (std::getline(text, line)) {
        ++number;
        const std::string where = name + ":" + std::to_string(number);
        if (auto first = line.find_first_not_of(" \t"); first != std::string::npos && line[first] == '#')
            continue;
        std::istringstream in(line);
        std::string command;
        if (!(in >> command)) continue;
        if (command == "size") {
            if (!(in >> m.sx >> m.sy >> m.sz) || m.sx < 1 || m.sy < 1 || m.sz < 1 || m.sx > 256 ||
                m.sy > 256 || m.sz > 256)
                return Fail(where, "size needs three sides from 1 to 256");
            m.cells.assign(size_t(m.sx) * size_t(m.sy) * size_t(m.sz), 0);
            continue;
        }
        if (m.cells.empty()) return Fail(where, "the first command must be size");
        auto colour = [&](const std::string& key, uint8_t& index) {
            auto it = m.names.find(key);
            if (it == m.names.end()) return Fail(where, "unknown colour " + key);
            index = it->second;
            return true;
        };
        if (command == "colour") {
            std::string key, value;
            engine::Color32 c;
            if (!(in >> key >> value) || !ParseColour(value, c))
                return Fail(where, "colour needs NAME #RRGGBB");
            if (m.colours >= 255) return Fail(where, "more than 255 colours");
            m.palette[size_t(m.colours)] = c;
            m.names[key] = uint8_t(++m.colours);
        } else if (command == "box" || command == "sphere" || command == "cylinder") {
            std::string key;
            std::vector<std::string> args;
            for (std::string a; in >> a;) args.push_back(a);
            if (args.empty()) return Fail(where, command + " needs a colour");
            key = args.back();
            args.pop_back();
            uint8_t index = 0;
            if (!colour(key, index)) return false;
            std::string joined;
            for (const std::string& a : args) joined += a + " ";
            std::istringstream shapeArgs(joined);
            if (!Shape(command, shapeArgs, m, [&](int x, int y, int z) { m.At(x, y, z) = index; }))
                return Fail(where, "bad " + command + " arguments");
        } else if (command == "carve") {
            std::string kind;
            in >> kind;
            if (!Shape(kind, in, m, [&](int x, int y, int z) { m.At(x, y, z) = 0; }))
                return Fail(where, "bad carve arguments");
        } else if (command == "layer") {
            int y0, y1;
            std::string key;
            uint8_t index = 0;
            if (!(in >> y0 >> y1 >> key)) return Fail(where, "layer needs Y0 Y1 NAME");
            if (!colour(key, index)) return false;
            for (int x = 0; x < m.sx; ++x)
                for (int y = std::max(0, y0); y <= std::min(m.sy - 1, y1); ++y)
                    for (int z = 0; z < m.sz; ++z)
                        if (m.At(x, y, z)) m.At(x, y, z) = index;
        } else if (command == "stripe") {
            std::string axis, key;
            int step = 0;
            uint8_t index = 0;
            if (!(in >> axis >> step >> key) || step < 1 || (axis != "x" && axis != "y" && axis != "z"))
                return Fail(where, "stripe needs AXIS STEP NAME");
            if (!colour(key, index)) return false;
            for (int x = 0; x < m.sx; ++x)
                for (int y = 0; y < m.sy; ++y)
                    for (int z = 0; z < m.sz; ++z) {
                        const int c = axis == "x" ? x : axis == "y" ? y : z;
                        if (m.At(x, y, z) && (c / step) % 2 == 1) m.At(x, y, z) = index;
                    }
        } else if (command == "mirror") {
            std::string axis;
            if (!(in >> axis) || (axis != "x" && axis != "y" && axis != "z"))
                return Fail(where, "mirror needs x, y or z");
            for (int x = 0; x < m.sx; ++x)
                for (int y = 0; y < m.sy; ++y)
                    for (int z = 0; z < m.sz; ++z) {
                        int tx = x, ty = y, tz = z;
                        if (axis == "x" && x >= m.sx / 2) continue;
                        if (axis == "y" && y >= m.sy / 2) continue;
                        if (axis == "z" && z >= m.sz / 2) continue;
                        if (axis == "x") tx = m.sx - 1 - x;
                        if (axis == "y") ty = m.sy - 1 - y;
                        if (axis == "z") tz = m.sz - 1 - z;
                        m.At(tx, ty, tz) = m.At(x, y, z);
                    }
        } else {
            return Fail(where, "unknown command " + command);
        }
    }
    if (m.cells.empty()) return Fail(name, "no size given");
    return true;
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: voxgen DESCRIPTION.txt OUT.vox\n");
        return 2;
    }
    std::ifstream text(argv[1]);
    if (!text) return Fail(argv[1], "cannot be opened") ? 0 : 1;
    Model m;
    if (!Build(text, argv[1], m)) return 1;
    engine::VoxModel model;
    model.size = engine::Vector3Int(m.sx, m.sy, m.sz);
    for (int x = 0; x < m.sx; ++x)
        for (int y = 0; y < m.sy; ++y)
            for (int z = 0; z < m.sz; ++z)
                if (uint8_t c = m.At(x, y, z)) model.voxels.push_back({engine::Vector3Int(x, y, z), c, {}});
    if (model.voxels.empty()) return Fail(argv[1], "the model has no voxels") ? 0 : 1;
    const std::vector<uint8_t> bytes = engine::VoxWriter::Write(model, &m.palette);
    std::ofstream out(argv[2], std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    if (!out) return Fail(argv[2], "cannot be written") ? 0 : 1;
    std::printf("%s: %d x %d x %d, %zu voxels\n", argv[2], m.sx, m.sy, m.sz, model.voxels.size());
    return 0;
}
