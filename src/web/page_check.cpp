/*
 * Serves the page's checker. check_for_page writes the uploaded bytes to a file and runs the same
 * data-file check as the command line, with a silent interface. It collects the findings together
 * with the field and section map that the reading recorded. page_findings_json and
 * page_fields_json then turn that result into the JSON the page reads. write_layout adds fixed
 * tables that tell the page how sections are numbered and which parameter fields size other
 * sections.
 */
#include "web/page_check.h"

#include <filesystem>

#include "driver/run_driver.h"
#include "web/json_writer.h"
#include "web/page_run.h"

namespace zef {

PageCheckResult check_for_page(const std::string& file_name, const std::string& data) {
    const std::string name = put_page_file(file_name, data);

    PageCheckResult result;
    QuietUi ui;
    Run run(ui);
    run.st.data_file_path = name;
    // This is set before check_data_file so that the reading records which bytes belong to which
    // field; the map is copied out afterwards.
    run.data.keep_field_map();
    result.findings = check_data_file(run);
    result.fields = run.data.fields();
    result.sections = run.data.sections();
    result.encoding = run.data.encoding();
    result.byte_order_mark = run.data.has_byte_order_mark();
    // A failed removal is only stored in ec, so a file that cannot be removed does not turn a
    // finished check into a failure.
    std::error_code ec;
    std::filesystem::remove(name, ec);
    return result;
}

std::string page_findings_json(const std::vector<Finding>& findings) {
    JsonWriter json;
    write_findings(json, findings);
    return json.text();
}

void write_findings(JsonWriter& json, const std::vector<Finding>& findings) {
    json.begin_array();
    for (const Finding& f : findings) write_finding(json, f);
    json.end_array();
}

void write_finding(JsonWriter& json, const Finding& f) {
    json.begin_object();
    json.key("line").value(f.line);
    json.key("level").value(level_name(f.level));
    json.key("section").value(f.section);
    json.key("message").value(f.message);
    json.key("text").value(finding_text(f));
    // Only findings mended by the loop list get a remedy key; every other finding leaves the key
    // out rather than writing null.
    if (f.remedy == Finding::Remedy::LoopList) json.key("remedy").value("loops");
    json.end_object();
}

namespace {

// The sections by the names the page's code calls them, numbered as the readers number them.
struct SectionKey {
    Section section;
    const char* key;
};
// write_layout writes each name with its Section's numeric value, and the page matches those
// numbers against the section numbers in the fields array.
constexpr SectionKey kSectionKeys[] = {
    {Section::Control, "control"},
    {Section::General, "general"},
    {Section::Demand, "demand"},
    {Section::SoilNames, "soilNames"},
    {Section::PuddlingDepths, "puddlingDepths"},
    {Section::ManagementDepths, "managementDepths"},
    {Section::NormalDepths, "normalDepths"},
    {Section::SubSources, "subSources"},
    {Section::TitleAndPeriods, "titles"},
    {Section::PipeTypeNames, "pipeTypeNames"},
    {Section::CValues, "cValues"},
    {Section::TypeMinDiameters, "typeMinDiameters"},
    {Section::TypeMaxDiameters, "typeMaxDiameters"},
    {Section::DiameterPrices, "prices"},
    {Section::BandMinDiameters, "bandMinDiameters"},
    {Section::BandMaxDiameters, "bandMaxDiameters"},
    {Section::TentativeDiameters, "tentativeDiameters"},
    {Section::TentativeGradients, "tentativeGradients"},
    {Section::Topology, "topology"},
    {Section::LoopList, "loops"},
    {Section::NodeAreas, "nodeAreas"},
    {Section::NodePeriodFlows, "nodeFlows"},
    {Section::MiscCategories, "miscCategories"},
    {Section::MiscUnits, "miscUnits"},
    {Section::PressureNodes, "pressureNodes"},
};

// The parameter fields that size other sections, as the readers read them: the field's
// section, row and field, and the section whose rows it counts (none when it sizes columns).
struct CountField {
    const char* key;
    Section section;
    int field;
    Section counts_rows_of;
};
// Section{} is the enum's zero value, so a count that sizes columns ends its entry with 0.
constexpr Section kNoRows = Section{};
constexpr CountField kCountFields[] = {
    {"pipeTypes", Section::Control, 1, kNoRows},
    {"diameterRows", Section::Control, 2, kNoRows},
    {"flowKind", Section::Control, 3, kNoRows},
    {"puddlingDays", Section::General, 4, kNoRows},
    {"miscCategories", Section::General, 5, Section::MiscCategories},
    {"pressureNodes", Section::General, 6, Section::PressureNodes},
    {"subSources", Section::Demand, 3, Section::SubSources},
    {"soils", Section::Demand, 4, kNoRows},
};

// {sections: {key: number}, counts: {key: [section, row, field, counted section or 0]}}
void write_layout(JsonWriter& json) {
    json.begin_object();
    json.key("sections").begin_object();
    for (const SectionKey& s : kSectionKeys) json.key(s.key).value(static_cast<int>(s.section));
    json.end_object();
    json.key("counts").begin_object();
    for (const CountField& c : kCountFields) {
        // Each count becomes [section, row, field, counted section]; the row is always 1, so every
        // count field lies in the first row of its section.
        json.key(c.key).begin_array().value(static_cast<int>(c.section)).value(1).value(c.field);
        json.value(static_cast<int>(c.counts_rows_of)).end_array();
    }
    json.end_object();
    json.end_object();
}

}  // namespace

std::string page_fields_json(const PageCheckResult& result) {
    JsonWriter json;
    json.begin_object();
    json.key("encoding").value(result.encoding);
    json.key("byteOrderMark").value(result.byte_order_mark);
    json.key("layout");
    write_layout(json);
    json.key("sections").begin_array();
    for (const SectionRecord& s : result.sections) {
        json.begin_object();
        json.key("section").value(s.section);
        json.key("name").value(section_name(static_cast<Section>(s.section)));
        json.key("begin").value(s.begin);
        json.key("markerBegin").value(s.marker_begin);
        json.key("markerEnd").value(s.marker_end);
        json.key("markerLine").value(s.marker_line);
        json.end_object();
    }
    json.end_array();
    json.key("fields").begin_array();
    for (const FieldRecord& f : result.fields) {
        // slot holds one value, so bits 2 and 4 never appear together: a quoted field in a number
        // slot gives 3, and an unquoted field in the untyped slot gives 4.
        const int flags = (f.quoted ? 1 : 0) | (f.slot == FieldRecord::Slot::Number ? 2 : 0) |
                          (f.slot == FieldRecord::Slot::Untyped ? 4 : 0);
        // Fields are positional arrays in the order the header documents, so the order of these
        // values is what the page relies on.
        json.begin_array().value(f.section).value(f.row).value(f.field).value(f.begin).value(f.end).value(f.line);
        json.value(flags).value(f.text);
        // Text fields get null here, so a field read as the number 0 stays distinct from a field
        // that holds no number.
        if (f.is_number) json.value(f.value);
        else json.null();
        json.end_array();
    }
    json.end_array();
    json.end_object();
    return json.text();
}

}  // namespace zef
