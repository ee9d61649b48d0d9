// SPDX-License-Identifier: MIT
#include "vcl/package_file.h"

#include <elf.h>
#include <fcntl.h>
#include <link.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string_view>
#include <system_error>
#include <tuple>
#include <utility>

#include "vcl/errors.h"
#include "vcl/package_location.h"
#include "vcl/posix_io.h"

namespace Vcl {

namespace {

// What this process can load: its own class, byte order and machine.
constexpr unsigned char kClass = sizeof(void*) == 8 ? ELFCLASS64 : ELFCLASS32;
constexpr unsigned char kData = std::endian::native == std::endian::little ? ELFDATA2LSB : ELFDATA2MSB;
#if defined(__x86_64__)
constexpr int kMachine = EM_X86_64;
#elif defined(__aarch64__)
constexpr int kMachine = EM_AARCH64;
#elif defined(__i386__)
constexpr int kMachine = EM_386;
#elif defined(__arm__)
constexpr int kMachine = EM_ARM;
#elif defined(__riscv)
constexpr int kMachine = EM_RISCV;
#elif defined(__powerpc64__)
constexpr int kMachine = EM_PPC64;
#elif defined(__s390x__)
constexpr int kMachine = EM_S390;
#else
constexpr int kMachine = -1;  // not known here: the machine is left to the loader
#endif

#if __WORDSIZE == 64
inline std::uint64_t RelocationSymbol(std::uint64_t info) noexcept { return ELF64_R_SYM(info); }
#else
inline std::uint64_t RelocationSymbol(std::uint64_t info) noexcept { return ELF32_R_SYM(info); }
#endif

// The symbols every package defines.
constexpr std::array<std::string_view, 3> kEntryPoints = {"Initialize", "Finalize", "PackageResources"};

// [offset, offset + length) lies within [0, size), without overflow.
bool Inside(std::uint64_t offset, std::uint64_t length, std::uint64_t size) noexcept {
    return offset <= size && length <= size - offset;
}

std::int64_t Nanoseconds(const timespec& t) noexcept {
    return static_cast<std::int64_t>(t.tv_sec) * 1000000000 + t.tv_nsec;
}

// Reads and checks one open file. Every table is read from the file, at the offsets the loader
// would find it at in memory, after a check that it lies inside the file and a loaded segment.
class TChecker {
public:
    TChecker(const std::string& name, int handle, std::uint64_t size) : FName(name), FHandle(handle), FSize(size) {}

    std::vector<std::string> Check() {
        ElfW(Ehdr) header{};
        if (FSize >= SELFMAG) Read(0, &header, SELFMAG);
        if (FSize < SELFMAG || std::memcmp(header.e_ident, ELFMAG, SELFMAG) != 0) Fail("not an ELF file");
        Within(0, sizeof header, "the ELF header");
        Read(0, &header, sizeof header);
        if (header.e_ident[EI_CLASS] != kClass || header.e_ident[EI_DATA] != kData ||
            (kMachine >= 0 && header.e_machine != kMachine))
            Fail("an ELF file for another machine");
        if (header.e_ident[EI_VERSION] != EV_CURRENT || header.e_ehsize != sizeof header) Fail("a malformed ELF header");
        if (header.e_type != ET_DYN) Fail("not a shared object");

        CheckSegments(header);
        CheckSections(header);
        CheckDynamic();
        return std::move(FNeededBesideIt);
    }

private:
    [[noreturn]] void Fail(const std::string& reason) const {
        throw EPackageError("cannot load package " + FName + ": " + reason);
    }
    [[noreturn]] void Malformed(const std::string& what) const { Fail("a malformed ELF file (" + what + ")"); }

    // `what`, at [offset, offset + length), must lie inside the file.
    void Within(std::uint64_t offset, std::uint64_t length, const std::string& what) const {
        if (Inside(offset, length, FSize)) return;
        if (offset > UINT64_MAX - length) Malformed(what + " out of range");
        Fail("the file is truncated (" + what + " ends at byte " + std::to_string(offset + length) + ", the file has " +
             std::to_string(FSize) + " bytes)");
    }

    void Read(std::uint64_t offset, void* into, std::size_t length) const {
        auto* p = static_cast<char*>(into);
        while (length > 0) {
            const ssize_t n = detail::Uninterrupted([&] { return ::pread(FHandle, p, length, static_cast<off_t>(offset)); });
            if (n < 0) Fail(std::generic_category().message(errno));
            if (n == 0) Fail("the file is shorter than it was when opened");
            p += n;
            offset += static_cast<std::uint64_t>(n);
            length -= static_cast<std::size_t>(n);
        }
    }

    template <class T>
    std::vector<T> Table(std::uint64_t offset, std::uint64_t count, const std::string& what) const {
        if (count > FSize / sizeof(T) + 1) Malformed(what + " larger than the file");
        Within(offset, count * sizeof(T), what);
        std::vector<T> table(static_cast<std::size_t>(count));
        if (count > 0) Read(offset, table.data(), table.size() * sizeof(T));
        return table;
    }

    template <class T>
    std::vector<T> Table(std::uint64_t offset, std::uint64_t count, std::uint64_t entry_size, const std::string& what) const {
        if (count > 0 && entry_size != sizeof(T)) Malformed(what + " of an unexpected size");
        return Table<T>(offset, count, what);
    }

    void CheckSegments(const ElfW(Ehdr)& header) {
        FSegments = Table<ElfW(Phdr)>(header.e_phoff, header.e_phnum, header.e_phentsize, "the program headers");
        const ElfW(Phdr)* dynamic = nullptr;
        bool loads = false;
        for (std::size_t i = 0; i < FSegments.size(); ++i) {
            const ElfW(Phdr)& s = FSegments[i];
            const std::string what = "segment " + std::to_string(i);
            Within(s.p_offset, s.p_filesz, what);
            if (s.p_memsz > UINTPTR_MAX - s.p_vaddr) Malformed(what + " out of range");
            if (s.p_type == PT_LOAD) {
                loads = true;
                if (s.p_filesz > s.p_memsz) Malformed(what);
                if (s.p_align > 1 && (!std::has_single_bit(static_cast<std::uint64_t>(s.p_align)) ||
                                      s.p_offset % s.p_align != s.p_vaddr % s.p_align))
                    Malformed(what + " misaligned");
            }
            if (s.p_type == PT_DYNAMIC) dynamic = &s;
        }
        // The loader reserves the span from the first loaded segment to the end of the last and
        // maps each over it in turn: one that reaches past the next one's start maps over it, or
        // over whatever else of the host lies past the span.
        for (std::size_t i = 0, before = FSegments.size(); i < FSegments.size(); ++i) {
            if (FSegments[i].p_type != PT_LOAD) continue;
            if (before < FSegments.size() && FSegments[i].p_vaddr < FSegments[before].p_vaddr + FSegments[before].p_memsz)
                Malformed("segment " + std::to_string(i) + " overlaps the loaded segment before it");
            before = i;
        }
        if (!loads) Fail("not a package (it loads no segment)");
        if (dynamic == nullptr) Fail("not a package (it has no dynamic section)");
        for (std::size_t i = 0; i < FSegments.size(); ++i)
            if (FSegments[i].p_type == PT_GNU_RELRO && !Mapped(FSegments[i].p_vaddr, FSegments[i].p_memsz))
                Malformed("segment " + std::to_string(i) + " outside the loaded segments");
        FDynamic = *dynamic;
    }

    // [address, address + length) lies inside one loaded segment's memory.
    const ElfW(Phdr)* Mapped(std::uint64_t address, std::uint64_t length) const {
        for (const ElfW(Phdr)& s : FSegments)
            if (s.p_type == PT_LOAD && address >= s.p_vaddr && Inside(address - s.p_vaddr, length, s.p_memsz)) return &s;
        return nullptr;
    }

    // The file offset of a table the loader reads at `address`: it must lie inside the part of a
    // loaded segment that comes from the file.
    std::uint64_t FileOffset(std::uint64_t address, std::uint64_t length, const std::string& what) const {
        for (const ElfW(Phdr)& s : FSegments)
            if (s.p_type == PT_LOAD && address >= s.p_vaddr && Inside(address - s.p_vaddr, length, s.p_filesz))
                return s.p_offset + (address - s.p_vaddr);
        Malformed(what + " outside the loaded segments");
    }

    void CheckSections(const ElfW(Ehdr)& header) const {
        if (header.e_shnum == 0) return;  // the loader reads none; the dynamic section says it all
        const auto sections = Table<ElfW(Shdr)>(header.e_shoff, header.e_shnum, header.e_shentsize, "the section headers");
        for (std::size_t i = 0; i < sections.size(); ++i)
            if (sections[i].sh_type != SHT_NOBITS) Within(sections[i].sh_offset, sections[i].sh_size, "section " + std::to_string(i));
    }

    // A name at `offset` of the string table: a terminated string inside it.
    std::string_view Name(std::uint64_t offset, const std::string& what) const {
        if (offset >= FStrings.size()) Malformed(what + " names no string");
        const char* start = FStrings.data() + offset;
        const void* end = std::memchr(start, 0, FStrings.size() - offset);
        if (end == nullptr) Malformed(what + " has an unterminated name");
        return {start, static_cast<std::size_t>(static_cast<const char*>(end) - start)};
    }

    void CheckDynamic() {
        constexpr std::size_t kEntry = sizeof(ElfW(Dyn));
        const std::uint64_t count = FDynamic.p_filesz / kEntry;
        if (FileOffset(FDynamic.p_vaddr, count * kEntry, "the dynamic section") != FDynamic.p_offset)
            Malformed("the dynamic section is not where it is loaded");
        const auto entries = Table<ElfW(Dyn)>(FDynamic.p_offset, count, "the dynamic section");
        std::array<std::optional<std::uint64_t>, DT_NUM> tag{};
        std::optional<std::uint64_t> gnu_hash, versym, verdef, verdefnum, verneed, verneednum, relr, relrsz, relrent;
        std::vector<std::uint64_t> needed;
        bool ended = false;
        for (const ElfW(Dyn)& e : entries) {
            if (e.d_tag == DT_NULL) {
                ended = true;
                break;
            }
            const auto value = static_cast<std::uint64_t>(e.d_un.d_val);
            if (e.d_tag == DT_NEEDED) needed.push_back(value);
            else if (e.d_tag >= 0 && e.d_tag < DT_NUM) tag[static_cast<std::size_t>(e.d_tag)] = value;
            else if (e.d_tag == DT_GNU_HASH) gnu_hash = value;
            else if (e.d_tag == DT_VERSYM) versym = value;
            else if (e.d_tag == DT_VERDEF) verdef = value;
            else if (e.d_tag == DT_VERDEFNUM) verdefnum = value;
            else if (e.d_tag == DT_VERNEED) verneed = value;
            else if (e.d_tag == DT_VERNEEDNUM) verneednum = value;
#ifdef DT_RELR
            else if (e.d_tag == DT_RELR) relr = value;
            else if (e.d_tag == DT_RELRSZ) relrsz = value;
            else if (e.d_tag == DT_RELRENT) relrent = value;
#endif
        }
        if (!ended) Malformed("the dynamic section has no end");
        if (!tag[DT_STRTAB] || !tag[DT_STRSZ] || !tag[DT_SYMTAB]) Fail("not a package (it has no dynamic symbol table)");
        if (tag[DT_SYMENT].value_or(sizeof(ElfW(Sym))) != sizeof(ElfW(Sym))) Malformed("symbols of an unexpected size");

        const std::uint64_t strsz = *tag[DT_STRSZ];
        FStrings = Table<char>(FileOffset(*tag[DT_STRTAB], strsz, "the string table"), strsz, "the string table");
        for (std::size_t i = 0; i < needed.size(); ++i) (void)Name(needed[i], "a needed library");
        for (const int t : {DT_SONAME, DT_RPATH, DT_RUNPATH})
            if (tag[static_cast<std::size_t>(t)]) (void)Name(*tag[static_cast<std::size_t>(t)], "the library's name or search path");

        const std::uint64_t symbols = SymbolCount(tag[DT_HASH], gnu_hash);
        const auto table = Table<ElfW(Sym)>(FileOffset(*tag[DT_SYMTAB], symbols * sizeof(ElfW(Sym)), "the symbol table"),
                                            symbols, "the symbol table");
        std::array<bool, kEntryPoints.size()> found{};
        for (std::size_t i = 0; i < table.size(); ++i) {
            const ElfW(Sym)& symbol = table[i];
            const std::string_view name = Name(symbol.st_name, "symbol " + std::to_string(i));
            const unsigned binding = symbol.st_info >> 4u;  // ELF_ST_BIND, in either class
            if (symbol.st_shndx == SHN_UNDEF || (binding != STB_GLOBAL && binding != STB_WEAK)) continue;
            for (std::size_t k = 0; k < kEntryPoints.size(); ++k) found[k] = found[k] || name == kEntryPoints[k];
        }
        for (std::size_t k = 0; k < kEntryPoints.size(); ++k)
            if (!found[k]) Fail("not a package (it exports no " + std::string(kEntryPoints[k]) + ")");

        const std::uint64_t versions = std::max(CheckVersionDefinitions(verdef, verdefnum), CheckVersionNeeds(verneed, verneednum));
        if (versym) {
            const auto indexes =
                Table<ElfW(Half)>(FileOffset(*versym, symbols * sizeof(ElfW(Half)), "the symbol versions"), symbols, "the symbol versions");
            for (const ElfW(Half) v : indexes)
                if ((v & 0x7fffu) > std::max<std::uint64_t>(versions, 1)) Malformed("a symbol of an undefined version");
        }

        CheckRelocations<ElfW(Rela)>(tag[DT_RELA], tag[DT_RELASZ], tag[DT_RELAENT], symbols, "the relocations");
        CheckRelocations<ElfW(Rel)>(tag[DT_REL], tag[DT_RELSZ], tag[DT_RELENT], symbols, "the relocations");
        if (tag[DT_JMPREL]) {
            if (tag[DT_PLTREL] == std::uint64_t{DT_RELA})
                CheckRelocations<ElfW(Rela)>(tag[DT_JMPREL], tag[DT_PLTRELSZ], sizeof(ElfW(Rela)), symbols, "the PLT relocations");
            else if (tag[DT_PLTREL] == std::uint64_t{DT_REL})
                CheckRelocations<ElfW(Rel)>(tag[DT_JMPREL], tag[DT_PLTRELSZ], sizeof(ElfW(Rel)), symbols, "the PLT relocations");
            else
                Malformed("PLT relocations of no known kind");
        }
        if (relr) CheckRelativeRelocations(*relr, relrsz.value_or(0), relrent.value_or(sizeof(ElfW(Addr))));

        for (const auto& [address, size, what] : {std::tuple{DT_INIT_ARRAY, DT_INIT_ARRAYSZ, "the constructors"},
                                                   std::tuple{DT_FINI_ARRAY, DT_FINI_ARRAYSZ, "the destructors"},
                                                   std::tuple{DT_PREINIT_ARRAY, DT_PREINIT_ARRAYSZ, "the constructors"}})
            if (tag[static_cast<std::size_t>(address)] &&
                !Mapped(*tag[static_cast<std::size_t>(address)], tag[static_cast<std::size_t>(size)].value_or(0)))
                Malformed(std::string(what) + " outside the loaded segments");
        for (const int t : {DT_INIT, DT_FINI})
            if (tag[static_cast<std::size_t>(t)] && !Mapped(*tag[static_cast<std::size_t>(t)], 1))
                Malformed("the initialisation code outside the loaded segments");

        // A library found next to the package ($ORIGIN) must be loaded from there by the host.
        const auto search = tag[DT_RUNPATH] ? tag[DT_RUNPATH] : tag[DT_RPATH];
        if (search) {
            const std::string_view path = Name(*search, "the search path");
            bool beside = false;
            for (std::size_t start = 0; start <= path.size();) {
                const std::size_t end = std::min(path.find(':', start), path.size());
                const std::string_view entry = path.substr(start, end - start);
                beside = beside || entry == "$ORIGIN" || entry == "${ORIGIN}";
                start = end + 1;
            }
            if (beside)
                for (const std::uint64_t n : needed) FNeededBesideIt.emplace_back(Name(n, "a needed library"));
        }
    }

    // The number of symbols, as the loader's hash table gives it (the GNU one where there are both;
    // both are checked).
    std::uint64_t SymbolCount(std::optional<std::uint64_t> hash, std::optional<std::uint64_t> gnu_hash) const {
        std::optional<std::uint64_t> count;
        if (hash) {
            std::array<ElfW(Word), 2> head{};  // buckets, chain (= symbol count)
            Read(FileOffset(*hash, sizeof head, "the hash table"), head.data(), sizeof head);
            const auto [buckets, chain] = head;
            const std::uint64_t entries = std::uint64_t{buckets} + chain;
            const auto words = Table<ElfW(Word)>(FileOffset(*hash + sizeof head, entries * sizeof(ElfW(Word)), "the hash table"),
                                                 entries, "the hash table");
            for (const ElfW(Word) w : words)
                if (w >= chain) Malformed("the hash table");
            count = chain;
        }
        if (gnu_hash) {
            std::array<std::uint32_t, 4> head{};  // buckets, first hashed symbol, bloom words, bloom shift
            Read(FileOffset(*gnu_hash, sizeof head, "the hash table"), head.data(), sizeof head);
            const auto [buckets, first, bloom_words, shift] = head;
            if (bloom_words == 0 || buckets == 0 || shift >= 8 * sizeof(ElfW(Addr))) Malformed("the hash table");
            const std::uint64_t bloom_at = *gnu_hash + sizeof head;
            (void)FileOffset(bloom_at, std::uint64_t{bloom_words} * sizeof(ElfW(Addr)), "the hash table");
            const std::uint64_t bucket_at = bloom_at + std::uint64_t{bloom_words} * sizeof(ElfW(Addr));
            const auto bucket = Table<std::uint32_t>(FileOffset(bucket_at, std::uint64_t{buckets} * 4, "the hash table"), buckets,
                                                     "the hash table");
            // The chains, as far as the segment that holds them goes.
            const std::uint64_t chain_at = bucket_at + std::uint64_t{buckets} * 4;
            const ElfW(Phdr)* segment = Mapped(chain_at, 0);
            if (segment == nullptr || chain_at - segment->p_vaddr > segment->p_filesz) Malformed("the hash table");
            const std::uint64_t room = (segment->p_filesz - (chain_at - segment->p_vaddr)) / 4;
            const auto chains = Table<std::uint32_t>(segment->p_offset + (chain_at - segment->p_vaddr), room, "the hash table");
            std::uint64_t symbols = first;
            for (const std::uint32_t b : bucket) {
                if (b == 0) continue;
                if (b < first) Malformed("the hash table");
                // The chain runs from symbol b to the first value with its low bit set.
                for (std::uint64_t i = b;; ++i) {
                    if (i - first >= chains.size()) Malformed("the hash table");
                    symbols = std::max(symbols, i + 1);
                    if ((chains[i - first] & 1u) != 0) break;
                }
            }
            count = symbols;
        }
        if (!count) Fail("not a package (it has no hash table)");
        return *count;
    }

    // The highest version index the definitions give. Each entry is read where the loader reads it.
    std::uint64_t CheckVersionDefinitions(std::optional<std::uint64_t> at, std::optional<std::uint64_t> number) const {
        if (!at) return 0;
        std::uint64_t highest = 0, address = *at;
        for (std::uint64_t i = 0; i < number.value_or(0); ++i) {
            ElfW(Verdef) d{};
            Read(FileOffset(address, sizeof d, "the version definitions"), &d, sizeof d);
            if (d.vd_version != VER_DEF_CURRENT) Malformed("the version definitions");
            highest = std::max<std::uint64_t>(highest, d.vd_ndx & 0x7fffu);
            std::uint64_t aux = address + d.vd_aux;
            for (unsigned k = 0; k < d.vd_cnt; ++k) {
                ElfW(Verdaux) a{};
                Read(FileOffset(aux, sizeof a, "the version definitions"), &a, sizeof a);
                (void)Name(a.vda_name, "a version definition");
                if (a.vda_next == 0) break;
                aux += a.vda_next;
            }
            if (d.vd_next == 0) break;
            address += d.vd_next;
        }
        return highest;
    }

    // The highest version index the needs give.
    std::uint64_t CheckVersionNeeds(std::optional<std::uint64_t> at, std::optional<std::uint64_t> number) const {
        if (!at) return 0;
        std::uint64_t highest = 0, address = *at;
        for (std::uint64_t i = 0; i < number.value_or(0); ++i) {
            ElfW(Verneed) n{};
            Read(FileOffset(address, sizeof n, "the version needs"), &n, sizeof n);
            if (n.vn_version != VER_NEED_CURRENT) Malformed("the version needs");
            (void)Name(n.vn_file, "a version need");
            std::uint64_t aux = address + n.vn_aux;
            for (unsigned k = 0; k < n.vn_cnt; ++k) {
                ElfW(Vernaux) a{};
                Read(FileOffset(aux, sizeof a, "the version needs"), &a, sizeof a);
                (void)Name(a.vna_name, "a version need");
                highest = std::max<std::uint64_t>(highest, a.vna_other & 0x7fffu);
                if (a.vna_next == 0) break;
                aux += a.vna_next;
            }
            if (n.vn_next == 0) break;
            address += n.vn_next;
        }
        return highest;
    }

    // Every relocation writes inside a loaded segment and names a symbol the table has.
    template <class R>
    void CheckRelocations(std::optional<std::uint64_t> at, std::optional<std::uint64_t> size, std::optional<std::uint64_t> entry,
                          std::uint64_t symbols, const std::string& what) const {
        if (!at) return;
        if (entry.value_or(sizeof(R)) != sizeof(R)) Malformed(what + " of an unexpected size");
        const std::uint64_t count = size.value_or(0) / sizeof(R);
        const auto table = Table<R>(FileOffset(*at, count * sizeof(R), what), count, what);
        for (const R& r : table) {
            if (!Mapped(r.r_offset, sizeof(ElfW(Addr)))) Malformed(what + " write outside the loaded segments");
            if (RelocationSymbol(r.r_info) >= symbols) Malformed(what + " name a symbol the table lacks");
        }
    }

    // The packed relative relocations: addresses, each followed by bitmaps of the next words.
    void CheckRelativeRelocations(std::uint64_t at, std::uint64_t size, std::uint64_t entry) const {
        constexpr std::uint64_t kWord = sizeof(ElfW(Addr));
        if (entry != kWord) Malformed("the relative relocations of an unexpected size");
        const auto table = Table<ElfW(Addr)>(FileOffset(at, size / kWord * kWord, "the relative relocations"), size / kWord,
                                             "the relative relocations");
        std::uint64_t next = 0;
        for (const ElfW(Addr) e : table) {
            if ((e & 1u) == 0) {
                if (!Mapped(e, kWord)) Malformed("the relative relocations write outside the loaded segments");
                next = e + kWord;
                continue;
            }
            for (std::uint64_t bits = e >> 1, a = next; bits != 0; bits >>= 1, a += kWord)
                if ((bits & 1u) != 0 && !Mapped(a, kWord)) Malformed("the relative relocations write outside the loaded segments");
            next += (8 * kWord - 1) * kWord;
        }
    }

    const std::string& FName;
    int FHandle;
    std::uint64_t FSize;
    std::vector<ElfW(Phdr)> FSegments;
    ElfW(Phdr) FDynamic{};
    std::vector<char> FStrings;
    std::vector<std::string> FNeededBesideIt;
};

}  // namespace

TPackageFile::TPackageFile(const std::string& file_name) : FFileName(file_name) {
    const auto fail = [&](const std::string& reason) { throw EPackageError("cannot load package " + FFileName + ": " + reason); };
    // Non-blocking, so that opening a FIFO does not wait for a writer; a FIFO is refused below.
    FHandle = ::open(FFileName.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (FHandle < 0) fail(std::generic_category().message(errno));
    try {
        struct stat info {};
        if (::fstat(FHandle, &info) != 0) fail(std::generic_category().message(errno));
        if (!S_ISREG(info.st_mode)) fail("not a regular file");
        CheckPackageLocation(FHandle, FFileName);
        FIdentity = {static_cast<std::uint64_t>(info.st_dev), static_cast<std::uint64_t>(info.st_ino),
                     static_cast<std::uint64_t>(info.st_size), Nanoseconds(info.st_mtim), Nanoseconds(info.st_ctim)};
        FNeededBesideIt = TChecker(FFileName, FHandle, FIdentity.Size).Check();
    } catch (...) {
        ::close(FHandle);
        throw;
    }
}

TPackageFile::~TPackageFile() {
    if (FHandle >= 0) ::close(FHandle);
}

std::string TPackageFile::LoaderName() const { return "/proc/self/fd/" + std::to_string(FHandle); }

int TPackageFile::Release() noexcept { return std::exchange(FHandle, -1); }

void CheckPackageFile(const std::string& file_name) { TPackageFile file(file_name); }

}  // namespace Vcl
