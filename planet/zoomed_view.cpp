/*
 * Composes a zoomed stretch of the map into an area-wide pixel buffer. ComposeRects does the work
 * for both public functions: ResampleMap lays down the plain map under the clips, AddPieces cuts
 * them where the map wraps, FindCells lists the tile cells that meet those pieces, and pictures or
 * hatching, grid and rings go on top in that order. Drawing uses zoomed-map places, which PixelAt
 * turns into buffer places. MoveZoomedView reuses the pixels two views share and composes the
 * strips that come into sight.
 */
#include "planet/zoomed_view.h"

#include "grid/dpi_scale.h"
#include "texture/blend.h"
#include "texture/tile_preview.h"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <cstring>

namespace {

// Right and bottom lie outside a rect. Intersect gives disjoint rects a right less than left or a
// bottom less than top, which counts as empty here too.
bool IsEmpty(const MapRect& r) {
    return r.left >= r.right || r.top >= r.bottom;
}

MapRect Intersect(const MapRect& a, const MapRect& b) {
    return {std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right),
            std::min(a.bottom, b.bottom)};
}

// One source index pair and the weight of the second, in 256ths, for each
// column or row of the pixels being composed.
struct Taps {
    std::vector<int32_t> first;
    std::vector<int32_t> second;
    // 0 to 255, as it is measured from the floor of the place, before wrapping or clamping.
    std::vector<uint32_t> weight;
};

// The source place of zoomed pixel z's centre, in 256ths of a source pixel:
// (z + 0.5) * source / zoomed - 0.5, rounded.
int64_t SourcePlace(int64_t z, int64_t source, int64_t zoomed) {
    // Adding zoomed, half the divisor, rounds; taking 128 off after the division keeps the
    // dividend positive. With source 10 and zoomed 20, z 0 gives 2580 / 40 - 128 = -64, a quarter
    // pixel before the first centre.
    return ((2 * z + 1) * source * 256 + zoomed) / (2 * zoomed) - 128;
}

void AddTap(Taps& taps, int64_t place, int32_t source, bool wrap) {
    // Plain division would take -64 to 0; this gives -1, so first is -1, second 0 and weight 192.
    // Wrapping then turns -1 into source - 1, clamping turns it into 0.
    const int64_t floor = place >= 0 ? place / 256 : -((-place + 255) / 256);
    int64_t first = floor;
    int64_t second = floor + 1;
    if (wrap) {
        first = (first % source + source) % source;
        second = (second % source + source) % source;
    } else {
        first = std::clamp<int64_t>(first, 0, source - 1);
        second = std::clamp<int64_t>(second, 0, source - 1);
    }
    taps.first.push_back(static_cast<int32_t>(first));
    taps.second.push_back(static_cast<int32_t>(second));
    taps.weight.push_back(static_cast<uint32_t>(place - floor * 256));
}

// a and b (0x00RRGGBB) mixed with weight w of b in 256ths, red with blue in
// one word and green in another.
inline uint32_t Mix(uint32_t a, uint32_t b, uint32_t w) {
    const uint32_t v = 256 - w;
    // Red and blue share a word without touching: 255 * 256 + 128 is 65408, below the 65536 where
    // red begins. 0x800080 adds a half to both, so the shift rounds.
    const uint32_t rb = (((a & 0xFF00FF) * v + (b & 0xFF00FF) * w + 0x800080) >> 8) & 0xFF00FF;
    const uint32_t g = (((a & 0xFF00) * v + (b & 0xFF00) * w + 0x8000) >> 8) & 0xFF00;
    return rb | g;
}

// Where the pixels go: area pixel (px, py) shows zoomed-map place
// (X, Y) = (px - shift, py + originY) within visible, a stretch of the
// zoomed map that does not wrap.
struct Piece {
    MapRect visible; // zoomed-map pixels
    int32_t shift;
};

struct Canvas {
    uint32_t* pixels;
    int32_t width; // of the area
    int32_t originY;
};

inline uint32_t* PixelAt(const Canvas& canvas, const Piece& piece, int32_t x, int32_t y) {
    // One originY serves the pieces alike, since the map does not wrap from north to south; the
    // shift differs by piece. y must not lie above originY, as the difference becomes a size_t.
    return canvas.pixels + static_cast<size_t>(y - canvas.originY) * canvas.width +
           (x + piece.shift);
}

void Fill(const Canvas& canvas, const Piece& piece, const MapRect& where, uint32_t colour) {
    const MapRect r = Intersect(where, piece.visible);
    if (IsEmpty(r)) {
        return;
    }
    for (int32_t y = r.top; y < r.bottom; ++y) {
        std::fill(PixelAt(canvas, piece, r.left, y), PixelAt(canvas, piece, r.right, y), colour);
    }
}

// A band width wide along the inside of rect's edges.
void Ring(const Canvas& canvas, const Piece& piece, const MapRect& rect, int32_t width,
          uint32_t colour) {
    // A rect narrower than the band is filled whole. The sides leave out the rows of the top and
    // bottom bands; where these meet, the side rects are empty and Fill drops them.
    const int32_t w = std::min({width, rect.right - rect.left, rect.bottom - rect.top});
    Fill(canvas, piece, {rect.left, rect.top, rect.right, rect.top + w}, colour);
    Fill(canvas, piece, {rect.left, rect.bottom - w, rect.right, rect.bottom}, colour);
    Fill(canvas, piece, {rect.left, rect.top + w, rect.left + w, rect.bottom - w}, colour);
    Fill(canvas, piece, {rect.right - w, rect.top + w, rect.right, rect.bottom - w}, colour);
}

void Blend(const Canvas& canvas, const Piece& piece, const MapRect& cell,
           const ZoomedTile& picture) {
    const MapRect r = Intersect(cell, piece.visible);
    if (IsEmpty(r) || picture.width != cell.right - cell.left ||
        picture.height != cell.bottom - cell.top) {
        // A picture of another size than its cell is left out: its rows are found below from
        // offsets within the cell, which could run outside its pixels.
        return;
    }
    for (int32_t y = r.top; y < r.bottom; ++y) {
        const uint32_t* from = picture.pixels.data() +
                               static_cast<size_t>(y - cell.top) * picture.width +
                               (r.left - cell.left);
        uint32_t* to = PixelAt(canvas, piece, r.left, y);
        for (int32_t n = 0; n < r.right - r.left; ++n) {
            to[n] = BlendOver(from[n], to[n]);
        }
    }
}

// As PaintCellPreview draws it, on zoomed-map places, so it keeps still as
// the view moves.
void Hatch(const Canvas& canvas, const Piece& piece, const MapRect& interior, int32_t mapHeight) {
    const MapRect r = Intersect(interior, piece.visible);
    for (int32_t y = r.top; y < r.bottom; ++y) {
        uint32_t* row = PixelAt(canvas, piece, r.left, y);
        for (int32_t x = r.left; x < r.right; ++x) {
            // x + y is constant along one set of diagonals and x - y along the other, so the two
            // cross.
            if ((x + y) % HATCH_SPACING == 0 || (x - y + mapHeight) % HATCH_SPACING == 0) {
                row[x - r.left] = UNREADABLE_HATCH_COLOUR;
            }
        }
    }
}

// A tile's cell where it meets one piece.
struct CellPiece {
    int32_t tile;
    MapRect cell; // zoomed-map pixels
    // Index into the pieces. A tile is listed once for each piece it meets, so it can come up more
    // than once.
    size_t piece;
};

struct Inputs {
    const PixelView& view;
    const uint32_t* plainMap;
    const TileRegistry& registry;
    // Null leaves out tile pictures and hatching; grid and rings are still drawn.
    ZoomedTiles* tiles;
    const std::vector<int32_t>& seamTiles;
    const MapColours& colours;
};

// The plain map under the clip, sampled bilinearly between pixel centres.
void ResampleMap(const Inputs& in, const MapRect& clip, uint32_t* pixels) {
    const int32_t areaWidth = AreaWidth(in.view.dpi);
    const int32_t zoomedWidth = ZoomedMapWidth(in.view.zoom, in.view.dpi);
    const int32_t zoomedHeight = ZoomedMapHeight(in.view.zoom, in.view.dpi);
    Taps columns;
    for (int32_t px = clip.left; px < clip.right; ++px) {
        const int64_t x = (static_cast<int64_t>(in.view.originX) + px) % zoomedWidth;
        AddTap(columns, SourcePlace(x, MAP_WIDTH, zoomedWidth), MAP_WIDTH, true);
    }
    Taps rows;
    for (int32_t py = clip.top; py < clip.bottom; ++py) {
        const int64_t y = static_cast<int64_t>(in.view.originY) + py;
        // Rows clamp rather than wrap: past the top or bottom the edge row is repeated.
        AddTap(rows, SourcePlace(y, MAP_HEIGHT, zoomedHeight), MAP_HEIGHT, false);
    }
    const size_t count = columns.first.size();
    for (size_t j = 0; j < rows.first.size(); ++j) {
        const uint32_t* upper = in.plainMap + static_cast<size_t>(rows.first[j]) * MAP_WIDTH;
        const uint32_t* lower = in.plainMap + static_cast<size_t>(rows.second[j]) * MAP_WIDTH;
        const uint32_t down = rows.weight[j];
        uint32_t* out = pixels + static_cast<size_t>(clip.top + j) * areaWidth + clip.left;
        for (size_t i = 0; i < count; ++i) {
            const int32_t a = columns.first[i];
            const int32_t b = columns.second[i];
            const uint32_t across = columns.weight[i];
            // Two mixes across, then one down. Mix drops the top byte, so the pixels come out as
            // 0x00RRGGBB.
            out[i] = Mix(Mix(upper[a], upper[b], across), Mix(lower[a], lower[b], across), down);
        }
    }
}

// The stretches of the zoomed map that the clip shows: one, or two where the
// clip crosses the map's right edge back to its left.
void AddPieces(const PixelView& view, const MapRect& clip, std::vector<Piece>& pieces) {
    const int32_t zoomedWidth = ZoomedMapWidth(view.zoom, view.dpi);
    const int32_t top = view.originY + clip.top;
    const int32_t bottom = view.originY + clip.bottom;
    int32_t px = clip.left;
    // With a zoomed width of 4000 and originX 3900, a clip from 0 to 300 gives places 3900 to 4000
    // with shift -3900, then 0 to 200 with shift 100.
    while (px < clip.right) {
        const int32_t x = (view.originX + px) % zoomedWidth;
        const int32_t run = std::min(clip.right - px, zoomedWidth - x);
        pieces.push_back({{x, top, x + run, bottom}, px - x});
        px += run;
    }
}

// The cells that meet each piece, found row by row from the grid.
std::vector<CellPiece> FindCells(const PixelView& view, const std::vector<Piece>& pieces) {
    std::vector<CellPiece> cells;
    for (size_t p = 0; p < pieces.size(); ++p) {
        const MapRect& visible = pieces[p].visible;
        for (int32_t row = 0; row < ROW_COUNT; ++row) {
            const MapRect first = ZoomedCell(TileAtPlace({row, 0}), view.zoom, view.dpi);
            if (first.bottom <= visible.top || first.top >= visible.bottom) {
                continue;
            }
            const int32_t mapX = MapFromDpi(visible.left / view.zoom, view.dpi);
            int32_t column = TilePlaceOf(TileFromMapPoint(mapX, row * ROW_PIXELS)).column;
            // The column found from the scaled-back map pixel may start right of the visible part;
            // step west until it does not. One that lies too far west does no harm, as the loop
            // below passes over cells ending before the visible part.
            while (column > 0 && ZoomedCell(TileAtPlace({row, column}), view.zoom, view.dpi).left >
                                     visible.left) {
                --column;
            }
            for (; column < TilesPerRow[row]; ++column) {
                const int32_t tile = TileAtPlace({row, column});
                const MapRect cell = ZoomedCell(tile, view.zoom, view.dpi);
                if (cell.left >= visible.right) {
                    break;
                }
                if (cell.right > visible.left) {
                    cells.push_back({tile, cell, p});
                }
            }
        }
    }
    return cells;
}

uint32_t StateColour(const TileSlot& slot, const MapColours& colours) {
    return slot.active ? colours.active : slot.test ? colours.test : colours.inactive;
}

// Clips must not overlap. They are resampled first and the cells then drawn for each piece, so a
// shared pixel would have its tile blended over it twice.
void ComposeRects(const Inputs& in, const std::vector<MapRect>& clips, uint32_t* pixels) {
    const PixelView& view = in.view;
    const MapRect area{0, 0, AreaWidth(view.dpi), AreaHeight(view.dpi)};
    std::vector<Piece> pieces;
    for (const MapRect& wanted : clips) {
        const MapRect clip = Intersect(wanted, area);
        if (!IsEmpty(clip)) {
            ResampleMap(in, clip, pixels);
            AddPieces(view, clip, pieces);
        }
    }
    const std::vector<CellPiece> cells = FindCells(view, pieces);

    // Runs parallel to cells; the requests are built in the same order so that pictures[i] belongs
    // to cells[i]. Without tiles the entries stay null.
    std::vector<const ZoomedTile*> pictures(cells.size(), nullptr);
    if (in.tiles != nullptr) {
        std::vector<ZoomedTileRequest> requests;
        for (const CellPiece& c : cells) {
            requests.push_back({c.tile, c.cell.right - c.cell.left, c.cell.bottom - c.cell.top});
        }
        pictures = UseZoomedTiles(*in.tiles, in.registry, requests);
    }
    std::array<bool, TILE_COUNT> seam{};
    for (int32_t tile : in.seamTiles) {
        if (IsValidTile(tile)) {
            seam[tile] = true;
        }
    }

    const Canvas canvas{pixels, area.right, view.originY};
    const int32_t line = LineWidthAtDpi(view.dpi);
    const int32_t zoomedHeight = ZoomedMapHeight(view.zoom, view.dpi);
    for (size_t i = 0; i < cells.size(); ++i) {
        const CellPiece& c = cells[i];
        const Piece& piece = pieces[c.piece];
        const TileSlot& slot = in.registry.slots[c.tile];
        const MapRect interior = ZoomedCellInterior(c.tile, view.zoom, view.dpi);
        // Picture or hatching comes before grid and rings, or it would cover them. A loaded tile
        // whose picture is null shows the plain map.
        if (in.tiles != nullptr && slot.loaded() && pictures[i] != nullptr) {
            if (pictures[i]->readable) {
                Blend(canvas, piece, c.cell, *pictures[i]);
            } else {
                Hatch(canvas, piece, interior, zoomedHeight);
            }
        }
        // The grid: every cell's left edge (the map wraps at column 0), and
        // the tops of all rows but the first.
        Fill(canvas, piece, {c.cell.left, c.cell.top, c.cell.left + line, c.cell.bottom},
             in.colours.grid);
        if (c.cell.top > 0) {
            Fill(canvas, piece, {c.cell.left, c.cell.top, c.cell.right, c.cell.top + line},
                 in.colours.grid);
        }
        if (slot.loaded()) {
            Ring(canvas, piece, interior, line, StateColour(slot, in.colours));
        }
        // Drawn last and twice as wide along the same interior, so it hides the state ring.
        if (seam[c.tile]) {
            Ring(canvas, piece, interior, 2 * line, in.colours.seam);
        }
    }
}

} // namespace

void ComposeZoomedView(const PixelView& view, const uint32_t* plainMap,
                       const TileRegistry& registry, ZoomedTiles* tiles,
                       const std::vector<int32_t>& seamTiles, const MapColours& colours,
                       MapRect clip, uint32_t* pixels) {
    const Inputs in{view, plainMap, registry, tiles, seamTiles, colours};
    ComposeRects(in, {clip}, pixels);
}

// On entry pixels must hold from's picture. Shared pixels are moved as they are, so changed tiles
// or colours show up only in the returned rects, the ones composed anew: the whole area, one or
// two strips, or none when nothing moved.
std::vector<MapRect> MoveZoomedView(const PixelView& from, const PixelView& to,
                                    const uint32_t* plainMap, const TileRegistry& registry,
                                    ZoomedTiles* tiles, const std::vector<int32_t>& seamTiles,
                                    const MapColours& colours, uint32_t* pixels) {
    const Inputs in{to, plainMap, registry, tiles, seamTiles, colours};
    const int32_t width = AreaWidth(to.dpi);
    const int32_t height = AreaHeight(to.dpi);
    const int32_t zoomedWidth = ZoomedMapWidth(to.zoom, to.dpi);
    // The move the shorter way round the map.
    int32_t dx = ((to.originX - from.originX) % zoomedWidth + zoomedWidth) % zoomedWidth;
    // For a zoomed width of 4000, going from 100 to 3900 gives 3800, beyond half, and so -200.
    // From 3900 to 100 gives 200.
    if (dx > zoomedWidth / 2) {
        dx -= zoomedWidth;
    }
    const int32_t dy = to.originY - from.originY;
    const MapRect area{0, 0, width, height};
    if (from.zoom != to.zoom || from.dpi != to.dpi || std::abs(dx) >= width ||
        std::abs(dy) >= height) {
        ComposeRects(in, {area}, pixels);
        return {area};
    }
    if (dx == 0 && dy == 0) {
        return {};
    }
    // Pixel (px, py) of to was pixel (px + dx, py + dy) of from. Rows are
    // taken in the order that reads each before it is overwritten.
    const int32_t kept = width - std::abs(dx);
    // With width 1000, dx 200 moves columns 200 to 999 to 0, and dx -200 moves 0 to 799 to 200.
    const int32_t fromX = std::max(dx, 0);
    const int32_t toX = std::max(-dx, 0);
    for (int32_t n = 0; n < height - std::abs(dy); ++n) {
        const int32_t py = dy > 0 ? n : height - 1 - n;
        uint32_t* row = pixels + static_cast<size_t>(py) * width;
        const uint32_t* source = pixels + static_cast<size_t>(py + dy) * width;
        // With dy 0 source and target lie in the same row and can overlap, which memmove allows
        // and memcpy does not.
        std::memmove(row + toX, source + fromX, static_cast<size_t>(kept) * sizeof(uint32_t));
    }
    std::vector<MapRect> exposed;
    if (dx != 0) {
        exposed.push_back(dx > 0 ? MapRect{width - dx, 0, width, height}
                                 : MapRect{0, 0, -dx, height});
    }
    if (dy != 0) {
        // Leaves out the corner the side strip already covers, since clips must not overlap. In an
        // area of 1000 x 600, dx 200 and dy 50 expose {800, 0, 1000, 600} and {0, 550, 800, 600}.
        const int32_t left = dx < 0 ? -dx : 0;
        const int32_t right = dx > 0 ? width - dx : width;
        exposed.push_back(dy > 0 ? MapRect{left, height - dy, right, height}
                                 : MapRect{left, 0, right, -dy});
    }
    ComposeRects(in, exposed, pixels);
    return exposed;
}
