// The one-file preview page: the exact substitutions, the inlined fonts, the
// prelude, missing resources, and render calls that nothing in a file name or
// a report can break out of.
#include "quicklook-preview/HeadlessPreviewPage.h"
#include "quicklook-preview/ReportHTML.h"

#include "Velloc/report/model/JSONStringLiteral.h"

#include <gtest/gtest.h>

#include <fstream>

namespace velloc::preview::test {
namespace {

namespace fs = std::filesystem;

// The page of a preview of `json` under `fileName`.
std::string filledPage(const TemplateResult &pageTemplate, const std::string &json,
                       const std::string &fileName,
                       const std::optional<page::SectionLayout> &layout = std::nullopt) {
    return fillPreviewTemplate(pageTemplate, page::previewRender(json, fileName, layout));
}

// The page holds the render call once, its texts as JSON string literals
// that read back to the report and the name as they were.
void expectRenderCallOf(const std::string &page, const std::string &json, const std::string &fileName) {
    const std::string reportLiteral = jsonStringLiteral(json);
    const std::string nameLiteral = jsonStringLiteral(fileName);
    EXPECT_EQ(nlohmann::json::parse(reportLiteral), json);
    EXPECT_EQ(nlohmann::json::parse(nameLiteral), fileName);
    const std::string call =
        "try { window.renderReport(" + reportLiteral + ", " + nameLiteral + "); } catch (e) {}";
    EXPECT_EQ(page.find(call), page.rfind(call));
    EXPECT_NE(page.find(call), std::string::npos);
}

// The report page's slots, marked as the build checks them in the real page.
const char *const indexHTML =
    "<html><head>\n<!--slot:policy--><meta http-equiv=\"Content-Security-Policy\" content=\"script-src "
    "'self'\"><!--/slot:policy-->\n<!--slot:style--><link rel=\"stylesheet\" "
    "href=\"report.css\"><!--/slot:style-->\n</head><body>\n"
    "<!--slot:emptyState--><section id=\"empty\" class=\"state empty\"><!--/slot:emptyState-->Open a "
    "file</section>\n"
    "<!--slot:reportState--><section id=\"report\" class=\"state report\" hidden><!--/slot:reportState-->"
    "Report</section>\n"
    "<!--slot:script--><script src=\"report.js\"></script><!--/slot:script-->\n</body></html>\n";
const char *const styleSheet = "@font-face { src: url('fonts/Geist-Variable.woff2'); }\n"
                               "@font-face { src: url('fonts/GeistMono-Variable.woff2'); }\n"
                               "code { src: url('fonts/Geist-Variable.woff2'); }\n";

// A resources folder written for one test and removed after it.
struct ResourceTree {
    fs::path root;
    explicit ResourceTree(const std::string &name) {
        root = fs::temp_directory_path() / ("velloc-preview-" + name + "-" + std::to_string(::getpid()));
        fs::remove_all(root);
        fs::create_directories(root / "WebUI" / "fonts");
        write("WebUI/index.html", indexHTML);
        write("WebUI/report.css", styleSheet);
        write("WebUI/report.js", "window.renderReport = function (json, name) { return true; };");
        write("WebUI/fonts/Geist-Variable.woff2", std::string("wOF2\0\x01\xff", 7));
        write("WebUI/fonts/GeistMono-Variable.woff2", "mono");
    }
    ~ResourceTree() { fs::remove_all(root); }
    void write(const std::string &relative, const std::string &bytes) const {
        std::ofstream(root / relative, std::ios::binary) << bytes;
    }
    platform::FolderResources resources(std::optional<std::string> version = "1.2.3") const {
        return platform::FolderResources(root, std::move(version));
    }
};

std::size_t count(const std::string &text, const std::string &what) {
    std::size_t n = 0;
    for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + what.size()))
        ++n;
    return n;
}

TEST(PreviewPage, TheTemplateInlinesEverythingWithTheExactSubstitutions) {
    ResourceTree tree("template");
    const std::string page = buildTemplate(tree.resources(), true);
    struct Case {
        const char *text;
        std::size_t times;
    };
    const Case cases[] = {
        {"<link rel=\"stylesheet\" href=\"report.css\">", 0},
        {"<script src=\"report.js\"></script>", 0},
        {"<section id=\"report\" class=\"state report\">Report", 1},
        {"<section id=\"empty\" class=\"state empty\" hidden>", 1},
        {"url('fonts/", 0},
        // "wOF2\0\x01\xff" and "mono" in Base64; the first font is used twice.
        {"url('data:font/woff2;base64,d09GMgAB/w==')", 2},
        {"url('data:font/woff2;base64,bW9ubw==')", 1},
        {"<style nonce=\"VELLOC-PAGE-NONCE\">\n@font-face", 1},
        {"\n</style>\n<style nonce=\"VELLOC-PAGE-NONCE\">html{visibility:hidden}</style>", 1},
        {"<script nonce=\"VELLOC-PAGE-NONCE\">\nwindow.renderReport = function", 1},
        {"\n</script>\n<script nonce=\"VELLOC-PAGE-NONCE\">\nwindow.Velloc = window.Velloc || {};\n"
         "window.Velloc.version = \"1.2.3\";\nwindow.Velloc.generatedAt = \"\";\n"
         "window.Velloc.quicklook = true;\nwindow.Velloc.surface = \"quicklook\";\n",
         1},
        {"window.Velloc.capabilities = { copySummary: false, folderCheck: false, viewDetailsLink: true,\n"
         "  compactRecovery: true, openInApp: true };\n/*VELLOC-RENDER-CALL*/\n"
         "document.documentElement.style.visibility = \"visible\";\n</script>\n</body>",
         1},
    };
    for (const Case &c : cases)
        EXPECT_EQ(count(page, c.text), c.times) << c.text;

    const std::string withoutHandoff = buildTemplate(tree.resources(std::nullopt), false);
    EXPECT_NE(withoutHandoff.find("openInApp: false };"), std::string::npos);
    EXPECT_NE(withoutHandoff.find("window.Velloc.version = \"\";"), std::string::npos);
}

TEST(PreviewPage, MissingOrChangedResources) {
    struct Case {
        const char *name;
        const char *remove;                           // a resource to delete
        std::pair<const char *, std::string> rewrite; // or one to rewrite
        const char *missing;                          // the error's resource, if the build fails
    };
    const Case cases[] = {
        {"no index", "WebUI/index.html", {}, "WebUI/index.html"},
        {"no style sheet", "WebUI/report.css", {}, "WebUI/report.css"},
        {"no script", "WebUI/report.js", {}, "WebUI/report.js"},
        {"no fonts", "WebUI/fonts/Geist-Variable.woff2", {}, nullptr},
        {"a font referenced otherwise",
         nullptr,
         {"WebUI/report.css", "a { src: url(\"fonts/Geist-Variable.woff2\"); }"},
         nullptr},
        {"a page without the slots",
         nullptr,
         {"WebUI/index.html", "<body><section id=\"report\" hidden></section></body>"},
         "The page resource WebUI/index.html has no slot style."},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ResourceTree tree(std::string("missing-") + std::to_string(&c - cases));
        if (c.remove)
            fs::remove(tree.root / c.remove);
        if (c.rewrite.first)
            tree.write(c.rewrite.first, c.rewrite.second);
        if (c.missing) {
            try {
                buildTemplate(tree.resources(), true);
                ADD_FAILURE() << "no error";
            } catch (const std::runtime_error &error) {
                EXPECT_EQ(std::string(error.what()), c.missing);
                EXPECT_EQ(dynamic_cast<const ResourceMissing *>(&error) != nullptr, c.remove != nullptr);
            }
            continue;
        }
        const std::string page = buildTemplate(tree.resources(), true);
        if (c.rewrite.first)
            EXPECT_NE(page.find("url(\"fonts/Geist-Variable.woff2\")"), std::string::npos);
        else {
            EXPECT_NE(page.find("url('fonts/Geist-Variable.woff2')"), std::string::npos);
            EXPECT_NE(page.find("url('data:font/woff2;base64,bW9ubw==')"), std::string::npos);
        }
    }
}

// Whatever the file name or the report holds, the page gets exactly one render
// call whose two arguments read back as they were, and nothing in them can end
// the script element or be taken for the marker.
TEST(PreviewPage, RenderCallsCarryAnyNameAndReportIntact) {
    ResourceTree tree("fill");
    const TemplateResult pageTemplate = buildTemplate(tree.resources(), true);
    struct Case {
        const char *name;
        std::string fileName;
        std::string json;
    };
    const Case cases[] = {
        {"plain", "show.aaf", R"({"report_kind":"standard"})"},
        {"quotes", "it's \"final\".aaf", R"({"title":"a 'b' \"c\""})"},
        {"a script end tag", "</script><script>alert(1)</script>.aaf", R"({"t":"</script><!--"})"},
        {"the marker in the report", "show.aaf", R"({"note":"/*VELLOC-RENDER-CALL*/"})"},
        {"the marker in the name", "/*VELLOC-RENDER-CALL*/.aaf", "{}"},
        {"line breaks and non-ASCII", "ré\nel\u2028.aaf", R"({"t":"é"})"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const std::string page = filledPage(pageTemplate, c.json, c.fileName);
        EXPECT_EQ(count(page, "</script>"), 2u) << "only the two script elements end";
        EXPECT_EQ(count(page, "try { window.renderReport("), 1u);
        expectRenderCallOf(page, c.json, c.fileName);
    }
    // Not UTF-8: the page renders the empty report.
    const std::string page = filledPage(pageTemplate, "{\"t\":\"\xff\"}", "show.aaf");
    EXPECT_NE(page.find("try { window.renderReport(\"{}\", \"show.aaf\"); } catch (e) {}"),
              std::string::npos);
}

// The preview lays the sections out as the window does: the layout goes in before the
// render call, so the page never builds a section the user hides.
TEST(PreviewPage, TheSectionLayoutPrecedesTheRenderCall) {
    ResourceTree tree("layout");
    const TemplateResult pageTemplate = buildTemplate(tree.resources(), true);
    const std::string page =
        filledPage(pageTemplate, "{}", "a.aaf",
                   page::SectionLayout{{"markers", "tracks"}, {"clip-events", "</script>"}});
    const std::string expected = "window.Velloc.sectionOrder = [\"markers\",\"tracks\"];\n"
                                 "window.Velloc.hiddenSections = [\"clip-events\",\"\\u003C/script>\"];\n"
                                 "try { window.renderReport(\"{}\", \"a.aaf\"); } catch (e) {}";
    EXPECT_NE(page.find(expected), std::string::npos) << page.substr(page.find("window.Velloc.capabilities"));
    EXPECT_EQ(count(page, "</script>"), 2u);
    EXPECT_EQ(page.find("sectionOrder"), page.rfind("sectionOrder")) << "set once, for this preview";
}

TEST(PreviewPage, ReplaceAllFillsEveryMarkerLeftToRightOnce) {
    struct Case {
        const char *text;
        const char *from;
        const char *to;
        const char *expected;
    };
    const Case cases[] = {
        {"", "M", "x", ""},
        {"no marker", "M", "x", "no marker"},
        {"M", "M", "longer", "longer"},
        {"MM at start and end M", "M", "", " at start and end "},
        {"aaa", "aa", "b", "ba"},      // left to right, no overlap
        {"<M>", "M", "M M", "<M M>"},  // the inserted text is not searched again
        {"x--y--", "--", "=", "x=y="}, // shorter
        {"x--y--z", "--", "[..]", "x[..]y[..]z"},
        {"text", "", "x", "text"}, // an empty marker changes nothing
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(replaceAll(c.text, c.from, c.to), c.expected);
    }
}

TEST(PreviewPage, AMarkerInTheResourcesIsFilledEverywhere) {
    ResourceTree tree("twice");
    tree.write("WebUI/report.js", "/*VELLOC-RENDER-CALL*/");
    const std::string page = filledPage(buildTemplate(tree.resources(), true), "{}", "a.aaf");
    EXPECT_EQ(count(page, "try { window.renderReport(\"{}\", \"a.aaf\"); } catch (e) {}"), 2u);
    EXPECT_EQ(count(page, std::string(renderMarker)), 0u);
}

// The template is made once per process: its error stays even once the
// resource is there.
// Each slot is filled where the page marks it, its marks gone; a page that
// lacks one is refused by its name, never shown with the slot unfilled.
TEST(PreviewPage, EverySlotIsFilledOrItsLackNamed) {
    ResourceTree tree("slots");
    const std::string page = buildTemplate(tree.resources(), true);
    EXPECT_EQ(count(page, "<!--"), 0u) << "no mark left";
    EXPECT_EQ(count(page, "'self'"), 0u) << "the page's own policy is replaced";
    EXPECT_EQ(count(page, "<section id=\"empty\" class=\"state empty\" hidden>Open a file"), 1u);
    for (const char *slot : {"policy", "style", "emptyState", "reportState", "script"}) {
        SCOPED_TRACE(slot);
        const std::string opening = std::string("<!--slot:") + slot + "-->";
        std::string withoutSlot = indexHTML;
        withoutSlot.erase(withoutSlot.find(opening), opening.size());
        tree.write("WebUI/index.html", withoutSlot);
        try {
            buildTemplate(tree.resources(), true);
            ADD_FAILURE() << "no error";
        } catch (const std::runtime_error &error) {
            EXPECT_EQ(std::string(error.what()),
                      std::string("The page resource WebUI/index.html has no slot ") + slot + ".");
        }
    }
}

TEST(PreviewPage, TheProcessKeepsItsFirstTemplate) {
    ResourceTree tree("cached");
    fs::remove(tree.root / "WebUI/report.js");
    const auto resources = tree.resources();
    const TemplateResult &first = cachedTemplate(resources, true);
    tree.write("WebUI/report.js", "ok");
    const TemplateResult &second = cachedTemplate(resources, true);
    EXPECT_EQ(&first, &second);
    try {
        filledPage(second, "{}", "a.aaf");
        ADD_FAILURE() << "no error";
    } catch (const ResourceMissing &error) {
        EXPECT_EQ(std::string(error.what()), "WebUI/report.js");
    }
}

// The page served from the program's scheme allows only its own files; the
// preview's one-file page instead lets in exactly its own inline style and
// script, by a nonce that is fresh for every page and that a report cannot take.
TEST(PreviewPage, EveryPageCarriesItsOwnNonce) {
    const platform::FolderResources resources(VELLOC_WEBUI_PAGE, "0");
    const std::string pageTemplate = buildTemplate(resources, true);
    EXPECT_EQ(count(pageTemplate, "'self'"), 0u) << "the page's own policy is replaced";
    const std::string report = R"({"note":"VELLOC-PAGE-NONCE"})";
    const std::string first = filledPage(pageTemplate, report, "VELLOC-PAGE-NONCE.aaf");
    const std::string second = filledPage(pageTemplate, report, "a.aaf");

    auto nonceOf = [](const std::string &page) {
        const std::string prefix = "script-src 'nonce-";
        const auto at = page.find(prefix);
        if (at == std::string::npos)
            return std::string();
        return page.substr(at + prefix.size(), page.find('\'', at + prefix.size()) - at - prefix.size());
    };
    const std::string nonce = nonceOf(first);
    ASSERT_EQ(nonce.size(), 24u) << "128 bits in Base64";
    EXPECT_NE(nonceOf(second), nonce);
    EXPECT_EQ(count(first, "style-src 'nonce-" + nonce + "'"), 1u);
    EXPECT_EQ(count(first, "<script nonce=\"" + nonce + "\">"), 2u);
    EXPECT_EQ(count(first, "<style nonce=\"" + nonce + "\">"), 2u);
    EXPECT_EQ(count(first, "<script"), 2u);
    EXPECT_EQ(count(first, "<style"), 2u);
    EXPECT_EQ(first.find("'unsafe-inline'"), std::string::npos);
    // The report keeps its text, marker and all.
    expectRenderCallOf(first, report, "VELLOC-PAGE-NONCE.aaf");
}

// The real report page has every text the substitutions look for.
TEST(PreviewPage, TheReportPageOfTheSourcesFitsTheTemplate) {
    const platform::FolderResources resources(VELLOC_WEBUI_PAGE, "0");
    const std::string page = buildTemplate(resources, true);
    EXPECT_EQ(page.find("href=\"report.css\""), std::string::npos);
    EXPECT_EQ(page.find("src=\"report.js\""), std::string::npos);
    EXPECT_EQ(page.find("url('fonts/"), std::string::npos);
    EXPECT_EQ(count(page, std::string(renderMarker)), 1u);
    EXPECT_EQ(visiblePageText(filledPage(page, "{}", "a.aaf")), "Collapse all Expand all\n")
        << "the report section shows and the empty state is hidden";
}

// Whether the page offers the hand-off to the application is part of the
// template: a template kept for the process is kept for each answer, so a
// preview that can hand its file over never gets the page of one that cannot,
// nor the other way round.
TEST(PreviewPage, EachAnswerOfOpenInAppHasATemplateOfItsOwn) {
    ResourceTree tree("answers");
    const auto resources = tree.resources();
    const auto offered = [](const TemplateResult &result) -> std::optional<bool> {
        const auto *page = std::get_if<std::string>(&result);
        if (!page)
            return std::nullopt;
        if (page->find("openInApp: true };") != std::string::npos)
            return true;
        if (page->find("openInApp: false };") != std::string::npos)
            return false;
        return std::nullopt;
    };
    // The process's templates: the one without the hand-off, asked after the other.
    cachedTemplate(resources, true);
    EXPECT_EQ(offered(cachedTemplate(resources, false)), false);
    EXPECT_NE(&cachedTemplate(resources, true), &cachedTemplate(resources, false));

    TemplateCache cache;
    const TemplateResult &with = cache.get(resources, true);
    const TemplateResult &without = cache.get(resources, false);
    EXPECT_EQ(offered(with), true);
    EXPECT_EQ(offered(without), false);
    EXPECT_EQ(&cache.get(resources, true), &with);
    EXPECT_EQ(&cache.get(resources, false), &without);
}

} // namespace
} // namespace velloc::preview::test
