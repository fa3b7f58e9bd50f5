// SPDX-License-Identifier: GPL-3.0-or-later
#include "accompaniment/soundfont_subset.h"

#include <fluidsynth.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

namespace quellwyn::accompaniment {
namespace {

using Bytes = std::vector<std::uint8_t>;

// Record sizes of the preset tables (SoundFont 2.01, section 7).
constexpr std::size_t kPhdrSize = 38;
// A bag holds two 16-bit indexes, its first generator and its first modulator; the next bag's
// indexes mark where they end.
constexpr std::size_t kBagSize = 4;
constexpr std::size_t kModSize = 10;
constexpr std::size_t kGenSize = 4;
// The tables a pdta list must have, in the order they are written back. The first four are
// rebuilt, the other five are copied as they are.
constexpr const char* kTables[] = {"phdr", "pbag", "pmod", "pgen", "inst",
                                   "ibag", "imod", "igen", "shdr"};

// The top byte is made unsigned before the shift, as 0x80 << 24 would not fit a signed int.
std::uint32_t U32(const std::uint8_t* p) {
  return p[0] | p[1] << 8 | p[2] << 16 | std::uint32_t(p[3]) << 24;
}
std::uint16_t U16(const std::uint8_t* p) {
  return static_cast<std::uint16_t>(p[0] | p[1] << 8);
}
void PutU32(std::uint8_t* p, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = static_cast<std::uint8_t>(v >> (8 * i));
}
void PutU16(std::uint8_t* p, std::uint32_t v) {
  p[0] = static_cast<std::uint8_t>(v);
  p[1] = static_cast<std::uint8_t>(v >> 8);
}
void Append(Bytes& out, const std::uint8_t* p, std::size_t n) {
  out.insert(out.end(), p, p + n);
}
// `id` must have at least four characters; the size written counts the data without the 8 header
// bytes.
void AppendChunk(Bytes& out, const char* id, const Bytes& data) {
  Append(out, reinterpret_cast<const std::uint8_t*>(id), 4);
  std::uint8_t size[4];
  PutU32(size, static_cast<std::uint32_t>(data.size()));
  Append(out, size, 4);
  Append(out, data.data(), data.size());
}

// A failed open leaves `f` null, which Size reports as 0 and Read as false, so callers need no
// separate check.
struct File {
  std::FILE* f = nullptr;
  explicit File(const std::string& path) : f(std::fopen(path.c_str(), "rb")) {}
  ~File() {
    if (f) std::fclose(f);
  }
  std::uint64_t Size() const {
    if (!f || std::fseek(f, 0, SEEK_END) != 0) return 0;
    const long size = std::ftell(f);
    return size < 0 ? 0 : std::uint64_t(size);
  }
  bool Read(long offset, void* to, std::size_t n) const {
    return f && std::fseek(f, offset, SEEK_SET) == 0 && std::fread(to, 1, n, f) == n;
  }
};

// The file as FluidSynth sees it: its own first `prefix` bytes, with the RIFF size patched,
// followed by the new preset tables.
struct SubsetView {
  // The sample data stays on disk; only the header and the new tables are in memory. `prefix` is
  // the offset of the old pdta list: with a prefix of 1000 and 200 bytes of pdta the view is 1200
  // bytes long, and offset 1000 is the first byte of the new list.
  std::uint8_t header[12];
  std::uint64_t prefix;
  Bytes pdta;  // the whole LIST chunk
  std::uint64_t Size() const { return prefix + pdta.size(); }
};

// Guards the map only. The views in it are const and shared, so they are read without the lock,
// and an open handle keeps its view when the path is registered again.
std::mutex registryMutex;
std::map<std::string, std::shared_ptr<const SubsetView>>& Registry() {
  static std::map<std::string, std::shared_ptr<const SubsetView>> views;
  return views;
}

// Rebuilds phdr/pbag/pmod/pgen with only the kept presets; false on tables that do not add up.
bool FilterPresets(std::map<std::string, Bytes>& tables, const PresetFilter& keep) {
  // The new tables are built aside and moved in at the very end, so these references stay good
  // throughout the loop and a false return leaves the old tables as they were.
  const Bytes& phdr = tables["phdr"];
  const Bytes& pbag = tables["pbag"];
  const Bytes& pmod = tables["pmod"];
  const Bytes& pgen = tables["pgen"];
  // Asks for one preset besides the terminal record and for at least the terminal bag; without a
  // bag the count below would wrap.
  if (phdr.size() % kPhdrSize || phdr.size() < 2 * kPhdrSize || pbag.size() % kBagSize ||
      pbag.size() < kBagSize || pmod.size() % kModSize || pgen.size() % kGenSize)
    return false;
  const std::size_t presets = phdr.size() / kPhdrSize - 1;  // the last one only ends the table
  const std::size_t bags = pbag.size() / kBagSize - 1;
  const std::size_t mods = pmod.size() / kModSize;
  const std::size_t gens = pgen.size() / kGenSize;

  Bytes newPhdr, newPbag, newPmod, newPgen;
  // Runs on to the terminal record, which must be copied too, with its bag index renumbered.
  for (std::size_t i = 0; i <= presets; ++i) {
    const std::uint8_t* rec = &phdr[i * kPhdrSize];
    const bool end = i == presets;
    const std::size_t firstBag = U16(rec + 24);
    // A preset's bags end where the next record's begin: first bags 0, 3, 5 give the first preset
    // bags 0 to 2.
    const std::size_t lastBag = end ? bags : U16(rec + kPhdrSize + 24);
    if (firstBag > lastBag || lastBag > bags) return false;  // checked for every preset
    // The filter gets the bank first, then the program; the terminal record is never offered to
    // it.
    if (!end && !keep(U16(rec + 22), U16(rec + 20))) continue;
    std::uint8_t copy[kPhdrSize];
    std::memcpy(copy, rec, kPhdrSize);
    // The index is the number of bags kept so far. With first bags 0, 3, 5 and a terminal 9,
    // dropping the first preset turns the rest into 0, 2 and 6.
    PutU16(copy + 24, static_cast<std::uint32_t>(newPbag.size() / kBagSize));
    Append(newPhdr, copy, kPhdrSize);
    if (end) break;
    for (std::size_t b = firstBag; b < lastBag; ++b) {
      const std::uint8_t* bag = &pbag[b * kBagSize];
      // Reading the following bag is within bounds, since b < lastBag <= bags and the table has
      // bags + 1 records.
      const std::size_t gen0 = U16(bag), gen1 = U16(bag + kBagSize);
      const std::size_t mod0 = U16(bag + 2), mod1 = U16(bag + kBagSize + 2);
      if (gen0 > gen1 || gen1 > gens || mod0 > mod1 || mod1 > mods) return false;
      std::uint8_t newBag[kBagSize];
      // Both indexes must be taken before this bag's generators and modulators are appended.
      PutU16(newBag, static_cast<std::uint32_t>(newPgen.size() / kGenSize));
      PutU16(newBag + 2, static_cast<std::uint32_t>(newPmod.size() / kModSize));
      Append(newPbag, newBag, kBagSize);
      // Copied unchanged: the instrument numbers inside stay right because the instrument tables
      // are not filtered.
      Append(newPgen, &pgen[gen0 * kGenSize], (gen1 - gen0) * kGenSize);
      Append(newPmod, &pmod[mod0 * kModSize], (mod1 - mod0) * kModSize);
    }
  }
  // The terminal records: the bag points past the last generator and modulator.
  std::uint8_t endBag[kBagSize];
  PutU16(endBag, static_cast<std::uint32_t>(newPgen.size() / kGenSize));
  PutU16(endBag + 2, static_cast<std::uint32_t>(newPmod.size() / kModSize));
  Append(newPbag, endBag, kBagSize);
  // One zeroed record ends each list; the end bag above was filled in first, so it points at these
  // records.
  newPgen.resize(newPgen.size() + kGenSize, 0);
  newPmod.resize(newPmod.size() + kModSize, 0);
  tables["phdr"] = std::move(newPhdr);
  tables["pbag"] = std::move(newPbag);
  tables["pmod"] = std::move(newPmod);
  tables["pgen"] = std::move(newPgen);
  return true;
}

// Reads only chunk headers and the pdta list, stepping over the samples by their size. Null means
// the file could not be read or does not have the expected layout.
std::shared_ptr<SubsetView> MakeView(const std::string& path, const PresetFilter& keep) {
  const File file(path);
  auto view = std::make_shared<SubsetView>();
  if (!file.Read(0, view->header, 12) || std::memcmp(view->header, "RIFF", 4) != 0 ||
      std::memcmp(view->header + 8, "sfbk", 4) != 0)
    return nullptr;
  const std::uint64_t riffEnd = 8 + std::uint64_t(U32(view->header + 4));
  if (riffEnd > file.Size() + 1) return nullptr;  // a damaged size; nothing is read past the end

  // Find the pdta list among the top-level chunks; it must be the last one.
  std::uint64_t at = 12;
  std::uint8_t head[12];
  for (;;) {
    // Also ends the search in a file without a pdta list; `at` grows by at least 8 each time, so
    // the loop cannot hang.
    if (at + 12 > riffEnd || !file.Read(static_cast<long>(at), head, 12)) return nullptr;
    const std::uint64_t size = U32(head + 4);
    // Odd chunks are followed by a pad byte: size 5 at offset 12 leads to 26.
    const std::uint64_t next = at + 8 + size + (size & 1);
    if (std::memcmp(head, "LIST", 4) == 0 && std::memcmp(head + 8, "pdta", 4) == 0) {
      // The view puts the new list in place of everything from here on, so a chunk after it would
      // be lost. One byte of difference allows for padding, and the size must cover the list type
      // taken off below.
      if (next < riffEnd - 1 || next > riffEnd + 1 || size < 4) return nullptr;
      view->prefix = at;
      break;
    }
    at = next;
  }
  Bytes list(U32(head + 4) - 4);
  if (!file.Read(static_cast<long>(at + 12), list.data(), list.size())) return nullptr;

  std::map<std::string, Bytes> tables;
  for (std::size_t p = 0; p + 8 <= list.size();) {
    const std::size_t size = U32(&list[p + 4]);
    // The loop condition leaves at least 8 bytes after `p`, so the subtraction cannot wrap.
    if (size > list.size() - p - 8) return nullptr;
    tables[std::string(reinterpret_cast<const char*>(&list[p]), 4)].assign(
        list.begin() + static_cast<std::ptrdiff_t>(p + 8),
        list.begin() + static_cast<std::ptrdiff_t>(p + 8 + size));
    p += 8 + size + (size & 1);
  }
  for (const char* name : kTables)
    if (!tables.count(name)) return nullptr;
  if (!FilterPresets(tables, keep)) return nullptr;

  Bytes body;
  Append(body, reinterpret_cast<const std::uint8_t*>("pdta"), 4);
  for (const char* name : kTables) AppendChunk(body, name, tables[name]);
  AppendChunk(view->pdta, "LIST", body);
  // Possible only now that `pdta` is complete. The RIFF size leaves out its own 8 bytes: a view of
  // 1200 bytes gets 1192.
  PutU32(view->header + 4, static_cast<std::uint32_t>(view->Size() - 8));
  return view;
}

// FluidSynth's file callbacks over a view.
struct OpenSubset {
  // Each handle has its own FILE and position but shares the view, keeping it alive until Close.
  std::shared_ptr<const SubsetView> view;
  std::FILE* file;
  std::uint64_t position = 0;
};

void* Open(const char* name) {
  std::shared_ptr<const SubsetView> view;
  {
    // Held for the lookup only, not while the file is opened. A path that was never registered
    // gives null, so this loader opens nothing but subsets.
    std::lock_guard lock(registryMutex);
    const auto it = Registry().find(name);
    if (it == Registry().end()) return nullptr;
    view = it->second;
  }
  std::FILE* file = std::fopen(name, "rb");  // a subset is known by its file's own name
  if (file == nullptr) return nullptr;
  return new OpenSubset{std::move(view), file};
}

int Read(void* buffer, fluid_long_long_t count, void* handle) {
  auto* h = static_cast<OpenSubset*>(handle);
  const SubsetView& v = *h->view;
  // Refuses a request that runs past the end as a whole, before anything is copied.
  if (count < 0 || h->position + std::uint64_t(count) > v.Size()) return FLUID_FAILED;
  auto* to = static_cast<std::uint8_t*>(buffer);
  std::uint64_t left = std::uint64_t(count);
  // One request may cross the header, the file and the new tables: 20 bytes from position 4, with
  // a prefix of 1000, take 8 from the header and 12 from the file.
  while (left > 0) {
    const std::uint64_t pos = h->position;
    std::uint64_t n;
    if (pos < 12) {
      n = std::min<std::uint64_t>(left, 12 - pos);
      std::memcpy(to, v.header + pos, n);
    } else if (pos < v.prefix) {
      n = std::min(left, v.prefix - pos);
      // Seeks each time, because Seek changes only `position` and the FILE's own offset does not
      // follow it.
      if (std::fseek(h->file, static_cast<long>(pos), SEEK_SET) != 0 ||
          std::fread(to, 1, n, h->file) != n)
        return FLUID_FAILED;
    } else {
      n = left;
      std::memcpy(to, v.pdta.data() + (pos - v.prefix), n);
    }
    to += n;
    left -= n;
    h->position += n;
  }
  return FLUID_OK;
}

int Seek(void* handle, fluid_long_long_t offset, int origin) {
  auto* h = static_cast<OpenSubset*>(handle);
  const auto size = static_cast<fluid_long_long_t>(h->view->Size());
  const fluid_long_long_t base = origin == SEEK_SET   ? 0
                                 : origin == SEEK_CUR ? fluid_long_long_t(h->position)
                                                      : size;
  const fluid_long_long_t to = base + offset;
  // The end itself is a valid position, so seeking to it and calling Tell gives the view's size.
  if (to < 0 || to > size) return FLUID_FAILED;
  h->position = std::uint64_t(to);
  return FLUID_OK;
}

fluid_long_long_t Tell(void* handle) {
  return fluid_long_long_t(static_cast<OpenSubset*>(handle)->position);
}

int Close(void* handle) {
  auto* h = static_cast<OpenSubset*>(handle);
  std::fclose(h->file);
  delete h;
  return FLUID_OK;
}

}  // namespace

bool RegisterSoundFontSubset(const std::string& path, const PresetFilter& keep) {
  // Built before the lock is taken, so reading the file holds up no Open. On failure an earlier
  // subset for the same path stays registered.
  auto view = MakeView(path, keep);
  if (!view) return false;
  std::lock_guard lock(registryMutex);
  Registry().insert_or_assign(path, std::move(view));
  return true;
}

// FluidSynth's default loader still does the parsing; only its file access is replaced. A path
// must be registered before it is loaded, and under exactly the same string, since Open looks it
// up by name.
fluid_sfloader_t* NewSoundFontSubsetLoader(fluid_settings_t* settings) {
  fluid_sfloader_t* loader = new_fluid_defsfloader(settings);
  if (loader != nullptr) fluid_sfloader_set_callbacks(loader, Open, Read, Seek, Tell, Close);
  return loader;
}

}  // namespace quellwyn::accompaniment
