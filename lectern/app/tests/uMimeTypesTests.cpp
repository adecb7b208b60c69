/*
 * Tests the table that maps a file name's extension to a content type. BuildMimeTypeList starts
 * from built-in "extension=type" lines, merges what a TMimeTypeSource reports, and returns the
 * list that MimeTypeOf searches. FakeSource keeps registry keys in maps, so each merge rule can be
 * driven exactly, including a read that throws. On Windows, a further test writes real
 * HKEY_CLASSES_ROOT keys and reads them through TRegistryMimeTypeSource. MimeExtensionOf, which
 * makes the lookup key, is tested on its own.
 */
#include "lectern/app/uMimeTypes.h"

#include "lectern/lc/base/tests/LogCapture.h"

#include <gtest/gtest.h>

#ifdef _WIN32
#include <windows.h>
#endif

#include <algorithm>
#include <map>
#include <optional>
#include <sstream>
#include <stdexcept>

namespace {

// Registry keys in memory: key path -> (value name -> value), and key path -> subkeys.
class FakeSource : public TMimeTypeSource {
public:
    // Subkey names per key path. The empty path is the top level, where extension keys such as
    // ".png" sit.
    std::map<std::string, std::vector<std::string>> subkeys;
    std::map<std::string, std::map<std::string, std::string>> values;
    // Compared with each key before any lookup; left empty, it matches no key.
    std::optional<std::string> throwOnKey;  // reading this key raises, as a failing registry read does
    // Every key passed to SubkeyNames, recorded before Check, so a key that throws is recorded
    // too.
    std::vector<std::string> opened;

    // Check runs first, so throwOnKey raises before anything is found. An unknown key gives an
    // empty list and false.
    bool SubkeyNames(const std::string& key, std::vector<std::string>& names) override
    {
        opened.push_back(key);
        Check(key);
        const auto it = subkeys.find(key);
        names = it == subkeys.end() ? std::vector<std::string>() : it->second;
        return it != subkeys.end();
    }
    // A miss on either the key or the value name returns false and leaves value as it was.
    bool ReadString(const std::string& key, const std::string& valueName, std::string& value) override
    {
        Check(key);
        const auto it = values.find(key);
        if (it == values.end() || !it->second.count(valueName)) {
            return false;
        }
        value = it->second.at(valueName);
        return true;
    }

private:
    void Check(const std::string& key) const
    {
        if (key == throwOnKey) {
            throw std::runtime_error("registry read failed");
        }
    }
};

// Each subkey below this path is a content type whose "Extension" value names the extension that
// type claims.
const std::string kDatabase = "\\MIME\\Database\\Content Type";

TEST(MimeTypes, BuiltInLinesThatPagesDependOn)
{
    // A source that knows nothing leaves exactly the built-in lines.
    FakeSource none;
    const auto list = BuildMimeTypeList(none);
    ASSERT_EQ(list->Count(), kBuiltInMimeTypeCount);
    // The extensions in their documented order.
    std::istringstream order(
        ".aiff, .au, .mid, .mp3, .m3u, .qcp, .ra, .wav, .gsm, .wax, .wma, .ram, .mjf, .bmp, .gif,"
        " .jpg, .jpeg, .jpe, .pict, .png, .svg, .tif, .rf, .rp, .ico, .art, .pntg, .qtif, .sgi, "
        ".targa, .xbm, .psd, .pnm, .pbm, .pgm, .ppm, .rgb, .xbm, .xpm, .xwd, .323, .xml, .uls, "
        ".txt, .rtx, .wsc, .rt, .htt, .htc, .vcf, .avi, .flc, .mpeg, .mov, .rv, .ivf, .wm, .wmp, "
        ".wmv, .wmx, .wvx, .rms, .asx, .movie, .wmd, .wms, .wmz, .p12, .p7b, .p7r, .qtl, .rtsp, "
        ".swf, .sit, .tar, .man, .urls, .zip, .cdf, .fml, .fif, .spl, .hta, .hqx, .doc, .pdf, "
        ".p10, .p7m, .p7s, .cer, .crl, .ps, .sdp, .setpay, .setreg, .smil, .ssm, .xfdf, .fdf, "
        ".xls, .sst, .pko, .cat, .stl, .rmf, .rm, .rnx, .rjs, .rmx, .rmp, .rsml, .vsl, .z, .tgz, "
        ".dir, .gz, .uin, .hpf, .pnq, .scm, .ins, .iii, .latex, .nix, .wbmp, .wml, .wmlc, .wmls, "
        ".wmlsc, .css, .htm, .html, .xhtml, .js, .shtml, .xml, .sgm, .sgml");
    std::string extension;
    int lines = 0;
    // `order >> std::ws` skips the blank after each comma, then getline reads up to the next
    // comma; the last item has no comma and is read to the end. There are 138 items, and each must
    // equal the extension part of line i.
    for (; std::getline(order >> std::ws, extension, ','); ++lines) {
        ASSERT_LT(lines, list->Count());
        EXPECT_EQ(list->Names(lines), extension) << lines;
    }
    EXPECT_EQ(lines, kBuiltInMimeTypeCount);
    // Lookups lower-case the key, so "Logo.PNG" meets ".png". "a.tar.gz" uses only ".gz", and "a."
    // yields the key ".", which no line has.
    struct Case { const char* path; const char* type; };
    const Case cases[] = {
        {"index.htm", "text/html"}, {"index.html", "text/html"}, {"a.xhtml", "text/html"},
        {"a.js", "application/javascript"}, {"a.css", "text/css"}, {"a.shtml", "server-parsed-html"},
        {"a.xml", "text/xml"}, {"a.txt", "text/plain"}, {"a.gif", "image/gif"}, {"a.jpg", "image/jpeg"},
        {"a.jpeg", "image/jpeg"}, {"a.jpe", "image/jpeg"}, {"a.png", "image/x-png"}, {"a.svg", "image/svg-xml"},
        {"a.ico", "image/x-icon"}, {"a.bmp", "image/bmp"}, {"a.xbm", "image/xbm"},
        {"a.swf", "application/x-shockwave-flash"}, {"a.pdf", "application/pdf"},
        {"a.zip", "application/x-zip-compressed"}, {"a.wml", "text/vnd.wap.wml"}, {"a.sgm", "text/sgml"},
        {"a.sgml", "text/sgml"}, {"a.mid", "midi/mid"}, {"a.mp3", "audio/x-mpg"},
        {"a.mjf", "audio/x-vnd.AudioExplosion.MjuiceMediaFile"}, {"a.xwd", "image/x-xwindowdump"},
        {"a.323", "text/h323"}, {"a.vcf", "text/x-vcard"}, {"a.avi", "video/x-msvideo"},
        {"a.movie", "video/x-sgi-movie"}, {"a.wmd", "application/x-ms-wmd"}, {"a.nix", "application/x-mix-transfer"},
        // Letter case, folders and the last dot.
        {"images\\Logo.PNG", "image/x-png"}, {"INDEX.HTML", "text/html"}, {"a.tar.gz", "application/x-gzip"},
        // No extension, or none the table knows.
        {"readme", "application/octet-stream"}, {"folder.d\\readme", "application/octet-stream"},
        {"a.unknownext", "application/octet-stream"}, {"a.", "application/octet-stream"},
        {"", "application/octet-stream"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(MimeTypeOf(*list, c.path), c.type) << c.path;
    }
    // Both repeated extensions keep their second line; the lookups above found the first.
    int xbm = 0, xml = 0;
    // The .xbm lines sit at 30 and 37, and the .xml lines at 41 and 135. The lookup of "a.xbm" got
    // image/xbm from the first, while ".xbm=image/x-xbitmap" is still present further on.
    for (int i = 0; i < list->Count(); ++i) {
        xbm += list->Names(i) == ".xbm";
        xml += list->Names(i) == ".xml";
    }
    EXPECT_EQ(xbm, 2);
    EXPECT_EQ(xml, 2);
    EXPECT_GE(list->IndexOf(".xbm=image/x-xbitmap"), 0);
}

// The key is lower-cased by ASCII rules alone, so that no locale's case folding ("I" is not
// the capital of "i" everywhere) decides which line a request finds.
TEST(MimeTypes, ExtensionKeyLowerCasesAsciiLettersOnly)
{
    struct Case { const char* path; const char* key; };
    // The key starts at the last dot after the last "\" or ":" and includes that dot. In
    // "Dir.HTML\README" the only dot is in a folder name, so the key is empty.
    const Case cases[] = {
        {"INDEX.HTML", ".html"}, {"images\\Logo.PnG", ".png"}, {"A.GIF", ".gif"}, {"a.tar.GZ", ".gz"},
        {"a.\xC9T\xC9", ".\xC9t\xC9"},  // bytes above ASCII are left as they are
        {"Dir.HTML\\README", ""}, {"C:README", ""}, {"NOEXT", ""}, {"A.", "."},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(MimeExtensionOf(c.path), c.key) << c.path;
    }
}

TEST(MimeTypes, RegistryExtensionKeysThenTheDatabaseWin)
{
    FakeSource reg;
    // ".png" and ".NEW" carry types, ".empty" an empty one, and ".nokey" no values at all.
    // "pngfile" lacks the leading dot, and ".xml" has only an unrelated value.
    reg.subkeys[""] = {".png", ".NEW", ".empty", ".nokey", "pngfile", ".xml"};
    reg.values[".png"]["Content Type"] = "image/png";
    reg.values[".NEW"]["Content Type"] = "x-new/type";
    reg.values[".empty"]["Content Type"] = "";
    reg.values["pngfile"]["Content Type"] = "not/an-extension";
    reg.values[".xml"]["Other"] = "ignored";
    // "image/x-png" claims .png, "text/x-none" names no extension, "application/x-late" claims
    // ".XML" in capitals, and "gone/type" has no Extension value.
    reg.subkeys[kDatabase] = {"image/x-png", "text/x-none", "application/x-late", "gone/type"};
    reg.values[kDatabase + "\\image/x-png"]["Extension"] = ".png";
    reg.values[kDatabase + "\\text/x-none"]["Extension"] = "";
    reg.values[kDatabase + "\\application/x-late"]["Extension"] = ".XML";

    const auto list = BuildMimeTypeList(reg);
    // The database entry is merged after the extension key's image/png, so it replaces that type
    // in the .png line at index 19.
    EXPECT_EQ(MimeTypeOf(*list, "a.png"), "image/x-png");  // the database over the extension key
    EXPECT_EQ(MimeTypeOf(*list, "a.new"), "x-new/type");
    // ".XML" replaced the first .xml line, at 41, and lookups stop at that line.
    EXPECT_EQ(MimeTypeOf(*list, "a.xml"), "application/x-late");
    // An empty type adds no line, so the lookup falls back to the default.
    EXPECT_EQ(MimeTypeOf(*list, "a.empty"), "application/octet-stream");
    // New extensions are appended as the registry spells them; updates replace in place.
    ASSERT_EQ(list->Count(), kBuiltInMimeTypeCount + 1);
    EXPECT_EQ(list->Strings(kBuiltInMimeTypeCount), ".NEW=x-new/type");
    EXPECT_EQ(list->IndexOf(".png=image/x-png"), 19);
    EXPECT_EQ(list->IndexOf(".xml=text/xml"), 135);  // the shadowed second line is left alone
    // A name without a leading dot is never taken as an extension.
    EXPECT_EQ(list->IndexOfName("pngfile"), -1);
}

TEST(MimeTypes, FailingRegistryReadKeepsWhatWasGatheredAndIsLogged)
{
    TLogCapture log("mimetypes");
    FakeSource reg;
    reg.subkeys[""] = {".new"};
    reg.values[".new"]["Content Type"] = "x-new/type";
    reg.throwOnKey = kDatabase;
    // Reading the top level and ".new" succeeds, and the first database read throws.
    // BuildMimeTypeList catches it, logs the class and message, and returns the built-ins plus
    // .new.
    const auto list = BuildMimeTypeList(reg);
    EXPECT_EQ(list->Count(), kBuiltInMimeTypeCount + 1);
    EXPECT_EQ(MimeTypeOf(*list, "a.new"), "x-new/type");
    EXPECT_EQ(log.Text("ERROR"), "BuildMimeTypeList Exception! std::runtime_error: registry read failed\r\n");
}

#ifdef _WIN32
// Keys of HKEY_CLASSES_ROOT made for one test (the test prefix registers no types) and
// removed after it.
class ScratchClassesKey {
public:
    // size() + 1 counts the terminating NUL, which REG_SZ data includes. If the key cannot be
    // created, no value is written and the test's reads fail.
    ScratchClassesKey(const std::string& key, const std::string& valueName, const std::string& value) : FKey(key)
    {
        HKEY handle = nullptr;
        if (RegCreateKeyExA(HKEY_CLASSES_ROOT, key.c_str(), 0, nullptr, 0, KEY_WRITE, nullptr, &handle, nullptr) ==
            ERROR_SUCCESS) {
            RegSetValueExA(handle, valueName.c_str(), 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                           static_cast<DWORD>(value.size() + 1));
            RegCloseKey(handle);
        }
    }
    // Deletes only the last key of the path, and runs even when creation failed.
    ~ScratchClassesKey() { RegDeleteKeyA(HKEY_CLASSES_ROOT, FKey.c_str()); }

private:
    std::string FKey;
};

// The platform's registry as the table reads it.
TEST(MimeTypes, PlatformRegistryIsRead)
{
    const ScratchClassesKey extensionKey(".lecterntest", "Content Type", "x-lectern/from-extension-key");
    // The mixed-case ".LecternTest" is matched later by "page.lecterntest", so the merge ignores
    // letter case here too.
    const ScratchClassesKey databaseKey("MIME\\Database\\Content Type\\x-lectern/from-database", "Extension",
                                        ".LecternTest");
    TRegistryMimeTypeSource reg;
    std::vector<std::string> names;
    ASSERT_TRUE(reg.SubkeyNames("", names));
    EXPECT_NE(std::find(names.begin(), names.end(), ".lecterntest"), names.end());
    std::string type;
    ASSERT_TRUE(reg.ReadString(".lecterntest", "Content Type", type));
    EXPECT_EQ(type, "x-lectern/from-extension-key");
    // The database key opens with its leading "\".
    ASSERT_TRUE(reg.SubkeyNames(kDatabase, names));
    EXPECT_NE(std::find(names.begin(), names.end(), "x-lectern/from-database"), names.end());
    std::string extension;
    ASSERT_TRUE(reg.ReadString(kDatabase + "\\x-lectern/from-database", "Extension", extension));
    EXPECT_EQ(extension, ".LecternTest");
    // The two failed reads leave type empty instead of keeping the value read before them.
    EXPECT_FALSE(reg.ReadString(".lecterntest", "No such value", type));
    EXPECT_FALSE(reg.ReadString(".no-such-extension-key", "Content Type", type));
    EXPECT_EQ(type, "");

    const auto list = BuildMimeTypeList(reg);
    // Both keys name the same extension, and the database's type wins, as it does with FakeSource.
    EXPECT_EQ(MimeTypeOf(*list, "page.lecterntest"), "x-lectern/from-database");
    EXPECT_EQ(MimeTypeOf(*list, "index.html"), "text/html");
}
#endif

}  // namespace
