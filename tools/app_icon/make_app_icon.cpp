// Draws the host executable's icon and writes it as an .ico file with ten images: 256 px at 32 bits,
// and 48, 32 and 16 px at 4, 8 and 32 bits each. Standard C++ only, so that any build can run it.
//
//   make_app_icon <output.ico>
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <vector>

namespace {

// Draws the icon as geometry on a unit square and packs it into a multi-image .ico file. Point
// tests decide whether a sample is transparent, background or tooth, and Render averages the
// samples into pixels with straight alpha. EncodeImage turns one rendering into a bitmap with an
// optional palette, colour rows and a mask. The main function encodes the whole set first, because
// the directory written ahead of the image data needs their sizes and offsets.
struct Rgba {
  double r = 0, g = 0, b = 0, a = 0;  // straight alpha, 0..1
};

constexpr Rgba kBackground{0xC8 / 255.0, 0x53 / 255.0, 0x3A / 255.0, 1};  // terracotta
constexpr Rgba kTooth{0xFA / 255.0, 0xF6 / 255.0, 0xF1 / 255.0, 1};       // warm white

double Clamp01(double v) { return std::min(1.0, std::max(0.0, v)); }

// Measures the distance from the point to an inner square shrunk by the radius, so only corners
// are cut round. With inset 0.03 and radius 0.2, the point (0.05, 0.05) gives dx = dy = 0.18, and
// 0.0648 exceeds 0.04, so it lies outside.
bool InRoundedSquare(double x, double y, double inset, double radius) {
  const double lo = inset + radius, hi = 1 - inset - radius;
  const double dx = x < lo ? lo - x : (x > hi ? x - hi : 0);
  const double dy = y < lo ? lo - y : (y > hi ? y - hi : 0);
  if (x < inset || x > 1 - inset || y < inset || y > 1 - inset) return false;
  return dx * dx + dy * dy <= radius * radius;
}

bool InCircle(double x, double y, double cx, double cy, double r) {
  return (x - cx) * (x - cx) + (y - cy) * (y - cy) <= r * r;
}

// A molar: a crown of two cusps over a body, and two roots that taper to rounded tips.
bool InTooth(double x, double y) {
  if (InCircle(x, y, 0.37, 0.35, 0.15) || InCircle(x, y, 0.63, 0.35, 0.15)) return true;
  if (y >= 0.35 && y <= 0.58 && x >= 0.22 && x <= 0.78) return true;
  if (y >= 0.58 && y <= 0.80) {
    // t runs from 0 under the body to 1 at the tips. The left root narrows from 0.22..0.45 to
    // 0.28..0.40, exactly the width of the tip circle at 0.34 with radius 0.06, so the outline has
    // no step.
    const double t = (y - 0.58) / 0.22;
    const double leftOuter = 0.22 + 0.06 * t, leftInner = 0.45 - 0.05 * t;
    const double rightInner = 0.55 + 0.05 * t, rightOuter = 0.78 - 0.06 * t;
    if ((x >= leftOuter && x <= leftInner) || (x >= rightInner && x <= rightOuter)) return true;
  }
  return InCircle(x, y, 0.34, 0.80, 0.06) || InCircle(x, y, 0.66, 0.80, 0.06);
}

// Colour at a point of the unit square (y grows downwards).
Rgba Sample(double x, double y) {
  if (!InRoundedSquare(x, y, 0.03, 0.2)) return {};
  return InTooth(x, y) ? kTooth : kBackground;
}

// The picture at `size` pixels, 4 × 4 supersampled.
std::vector<Rgba> Render(int size) {
  constexpr int kSub = 4;
  std::vector<Rgba> pixels(static_cast<size_t>(size) * size);
  for (int py = 0; py < size; ++py) {
    for (int px = 0; px < size; ++px) {
      Rgba sum;
      for (int sy = 0; sy < kSub; ++sy) {
        for (int sx = 0; sx < kSub; ++sx) {
          // Samples sit at the centres of the sub-cells, at 0.125, 0.375, 0.625 and 0.875 of a
          // pixel.
          const Rgba s = Sample((px + (sx + 0.5) / kSub) / size, (py + (sy + 0.5) / kSub) / size);
          sum.r += s.r * s.a;
          sum.g += s.g * s.a;
          sum.b += s.b * s.a;
          sum.a += s.a;
        }
      }
      Rgba& out = pixels[static_cast<size_t>(py) * size + px];
      out.a = sum.a / (kSub * kSub);
      // Dividing by the summed alpha keeps transparent samples from darkening the edges: 4
      // background samples out of 16 give alpha 0.25 with the full background colour. A pixel with
      // no coverage stays all zero, which avoids dividing by zero.
      if (sum.a > 0) out = {sum.r / sum.a, sum.g / sum.a, sum.b / sum.a, out.a};
    }
  }
  return pixels;
}

using Palette = std::vector<std::array<uint8_t, 3>>;  // r, g, b

// The 16 colours of the standard VGA palette.
Palette Palette16() {
  return {{0, 0, 0},     {128, 0, 0},   {0, 128, 0},   {128, 128, 0}, {0, 0, 128},   {128, 0, 128},
          {0, 128, 128}, {192, 192, 192}, {128, 128, 128}, {255, 0, 0}, {0, 255, 0},   {255, 255, 0},
          {0, 0, 255},   {255, 0, 255}, {0, 255, 255}, {255, 255, 255}};
}

// A 6 × 6 × 6 colour cube, a grey ramp, and the icon's own two colours exactly.
Palette Palette256() {
  Palette p;
  for (int r = 0; r < 6; ++r)
    for (int g = 0; g < 6; ++g)
      for (int b = 0; b < 6; ++b) p.push_back({uint8_t(r * 51), uint8_t(g * 51), uint8_t(b * 51)});
  p.push_back({0xC8, 0x53, 0x3A});
  p.push_back({0xFA, 0xF6, 0xF1});
  // The cube and the two icon colours take 218 entries, so 38 greys follow, from 8 to 230.
  for (int i = 0; p.size() < 256; ++i) {
    const auto v = uint8_t(8 + i * 6);
    p.push_back({v, v, v});
  }
  return p;
}

uint8_t Channel(double v) { return static_cast<uint8_t>(std::lround(Clamp01(v) * 255)); }

// Compares squared RGB distance and ignores alpha; on a tie the lower index wins. The palette must
// hold 1 to 256 entries for the index to be valid and fit the byte.
uint8_t Nearest(const Palette& palette, const Rgba& c) {
  const int r = Channel(c.r), g = Channel(c.g), b = Channel(c.b);
  int best = 0;
  long bestDistance = -1;
  for (size_t i = 0; i < palette.size(); ++i) {
    const long dr = r - palette[i][0], dg = g - palette[i][1], db = b - palette[i][2];
    const long d = dr * dr + dg * dg + db * db;
    if (bestDistance < 0 || d < bestDistance) {
      bestDistance = d;
      best = static_cast<int>(i);
    }
  }
  return static_cast<uint8_t>(best);
}

// Writes the low 16 bits, least significant byte first; higher bits are dropped.
void Put16(std::vector<uint8_t>& out, uint32_t v) {
  out.push_back(uint8_t(v));
  out.push_back(uint8_t(v >> 8));
}
void Put32(std::vector<uint8_t>& out, uint32_t v) {
  Put16(out, v & 0xFFFF);
  Put16(out, v >> 16);
}

// Rows are padded to a multiple of four bytes: 48 pixels at 1 bit need 6 bytes but take 8.
size_t RowBytes(int width, int bits) { return ((static_cast<size_t>(width) * bits + 31) / 32) * 4; }

// One icon image: a bottom-up DIB of twice the height (colour rows, then the 1-bit transparency mask).
std::vector<uint8_t> EncodeImage(int size, int bits) {
  const std::vector<Rgba> pixels = Render(size);
  const Palette palette = bits == 4 ? Palette16() : (bits == 8 ? Palette256() : Palette{});
  const size_t colourRow = RowBytes(size, bits), maskRow = RowBytes(size, 1);

  std::vector<uint8_t> out;
  Put32(out, 40);
  Put32(out, uint32_t(size));
  Put32(out, uint32_t(size * 2));
  Put16(out, 1);
  Put16(out, uint16_t(bits));
  Put32(out, 0);  // no compression
  Put32(out, uint32_t((colourRow + maskRow) * size));
  Put32(out, 0);
  Put32(out, 0);
  // Zero colours used means the full 2^bits, so the palettes must have exactly 16 and 256 entries.
  Put32(out, 0);
  Put32(out, 0);
  for (const auto& c : palette) {
    out.push_back(c[2]);
    out.push_back(c[1]);
    out.push_back(c[0]);
    out.push_back(0);
  }

  for (int y = size - 1; y >= 0; --y) {
    std::vector<uint8_t> row(colourRow, 0);
    for (int x = 0; x < size; ++x) {
      const Rgba& p = pixels[static_cast<size_t>(y) * size + x];
      if (bits == 32) {
        row[x * 4 + 0] = Channel(p.b);
        row[x * 4 + 1] = Channel(p.g);
        row[x * 4 + 2] = Channel(p.r);
        row[x * 4 + 3] = Channel(p.a);
      } else {
        // Masked pixels need black, which is index 0 in both palettes, because the colour is XORed
        // onto the background that the mask keeps. The 0.5 limit must match the one in the mask
        // loop.
        const uint8_t index = p.a < 0.5 ? 0 : Nearest(palette, p);
        if (bits == 8) {
          row[x] = index;
        } else {
          // The left pixel of each pair goes in the high four bits.
          row[x / 2] |= uint8_t(x % 2 == 0 ? index << 4 : index);
        }
      }
    }
    out.insert(out.end(), row.begin(), row.end());
  }
  for (int y = size - 1; y >= 0; --y) {
    std::vector<uint8_t> row(maskRow, 0);
    for (int x = 0; x < size; ++x) {
      // The leftmost pixel is the highest bit: x = 10 sets 0x20 in byte 1.
      if (pixels[static_cast<size_t>(y) * size + x].a < 0.5) row[x / 8] |= uint8_t(0x80 >> (x % 8));
    }
    out.insert(out.end(), row.begin(), row.end());
  }
  return out;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s <output.ico>\n", argv[0]);
    return 2;
  }
  struct Entry {
    int size;
    int bits;
  };
  const Entry entries[] = {{256, 32}, {48, 32}, {48, 8}, {48, 4}, {32, 32},
                           {32, 8},   {32, 4},  {16, 32}, {16, 8}, {16, 4}};
  constexpr size_t kCount = sizeof(entries) / sizeof(entries[0]);

  std::vector<std::vector<uint8_t>> images;
  for (const Entry& e : entries) images.push_back(EncodeImage(e.size, e.bits));

  std::vector<uint8_t> file;
  Put16(file, 0);
  Put16(file, 1);  // icon
  Put16(file, uint16_t(kCount));
  // Image data starts after the 6-byte header and ten 16-byte entries, at 166.
  uint32_t offset = uint32_t(6 + 16 * kCount);
  for (size_t i = 0; i < kCount; ++i) {
    // A byte cannot hold 256, so the format writes that size as 0.
    file.push_back(uint8_t(entries[i].size == 256 ? 0 : entries[i].size));
    file.push_back(uint8_t(entries[i].size == 256 ? 0 : entries[i].size));
    file.push_back(uint8_t(entries[i].bits == 4 ? 16 : 0));
    file.push_back(0);
    Put16(file, 1);
    Put16(file, uint16_t(entries[i].bits));
    Put32(file, uint32_t(images[i].size()));
    Put32(file, offset);
    offset += uint32_t(images[i].size());
  }
  // The images must follow in directory order, since the offsets were summed that way.
  for (const auto& image : images) file.insert(file.end(), image.begin(), image.end());

  std::ofstream out(argv[1], std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(file.data()), static_cast<std::streamsize>(file.size()));
  // Closing before the check flushes the buffer, so a late write error is also reported.
  out.close();
  if (!out) {
    std::fprintf(stderr, "cannot write %s\n", argv[1]);
    return 1;
  }
  return 0;
}
