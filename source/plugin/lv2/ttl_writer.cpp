// The Turtle files of the LV2 bundle, written from the parameter table.
#include "plugin/lv2/ttl_writer.h"

#include <cstdio>
#include <cstring>
#include <sstream>

#include "plugin/instrument.h"
#include "plugin/lv2/lv2_ports.h"

namespace korvel::lv2 {

namespace {

// Both generated files begin with these prefixes, so every prefixed name they use resolves in
// either file.
constexpr const char* PREFIXES =
    "@prefix atom: <http://lv2plug.in/ns/ext/atom#> .\n"
    "@prefix bufsz: <http://lv2plug.in/ns/ext/buf-size#> .\n"
    "@prefix doap: <http://usefulinc.com/ns/doap#> .\n"
    "@prefix lv2: <http://lv2plug.in/ns/lv2core#> .\n"
    "@prefix midi: <http://lv2plug.in/ns/ext/midi#> .\n"
    "@prefix opts: <http://lv2plug.in/ns/ext/options#> .\n"
    "@prefix param: <http://lv2plug.in/ns/ext/parameters#> .\n"
    "@prefix pprops: <http://lv2plug.in/ns/ext/port-props#> .\n"
    "@prefix rdfs: <http://www.w3.org/2000/01/rdf-schema#> .\n"
    "@prefix state: <http://lv2plug.in/ns/ext/state#> .\n"
    "@prefix time: <http://lv2plug.in/ns/ext/time#> .\n"
    "@prefix ui: <http://lv2plug.in/ns/extensions/ui#> .\n"
    "@prefix urid: <http://lv2plug.in/ns/ext/urid#> .\n"
    "\n";

// The name as a Turtle string literal.
std::string literal(const std::string& text) {
  std::string out = "\"";
  for (const char c : text) {
    // Only '"' and '\' need a backslash inside a Turtle string. Every other byte is copied as it
    // is.
    if (c == '"' || c == '\\') out += '\\';
    out += c;
  }
  return out + "\"";
}

// Shortest text that reads back as the same float.
std::string number(float value) {
  char text[32];
  // The loop tries 1 to 9 significant digits and stops at the first text that strtof reads back as
  // the same value. Nine digits are enough for any finite float. For example, 16 prints as "2e+01"
  // at one digit, which reads back as 20. At two digits it prints "16", which matches, and the
  // point is then added to give "16.0".
  for (int digits = 1; digits <= 9; ++digits) {
    std::snprintf(text, sizeof text, "%.*g", digits, static_cast<double>(value));
    if (std::strtof(text, nullptr) == value) break;
  }
  std::string out = text;
  // A Turtle decimal needs its point (1 would read as an integer, 1e-05 as a double).
  if (out.find_first_of(".e") == std::string::npos) out += ".0";
  return out;
}

void write_control(std::ostringstream& out, int id) {
  const vimble::ParamInfo& info = vimble::ParamInfo::getParamInfo(id);
  const size_t length = strnlen(info.name, sizeof info.name);
  // This uses the same test as port_symbol. The table's own name is used when it is present and
  // matches the id, and the symbol otherwise.
  const std::string name = length > 0 && info.id == id ? std::string(info.name, length) : port_symbol(id);
  // The index comes from control_port, so it agrees with control_id, which maps port numbers back
  // to ids in the UI.
  out << "\t\t[\n"
      << "\t\t\ta lv2:InputPort , lv2:ControlPort ;\n"
      << "\t\t\tlv2:index " << control_port(id) << " ;\n"
      << "\t\t\tlv2:symbol " << literal(port_symbol(id)) << " ;\n"
      << "\t\t\tlv2:name " << literal(name) << " ;\n"
      << "\t\t\tlv2:default " << number(port_default(id)) << " ;\n"
      << "\t\t\tlv2:minimum " << number(port_minimum(id)) << " ;\n"
      << "\t\t\tlv2:maximum " << number(port_maximum(id));
  // Only a port in units holds whole numbers in the parameter's own range. Every other port is
  // normalised 0..1.
  if (in_units(id)) out << " ;\n\t\t\tlv2:portProperty lv2:integer";
  // A switch of 0 and 1 is the same in its units and normalised.
  if (info.defaults.scaling_type == vimble::ParamInfo::ST_Switch && info.defaults.min == 0 && info.defaults.max == 1)
    out << " ;\n\t\t\tlv2:portProperty lv2:toggled";
  // Parameters a host cannot change (the editor's own switches) are no automation target.
  if (!Instrument::automatable(id)) out << " ;\n\t\t\tlv2:portProperty pprops:notAutomatic , pprops:notOnGUI";
  // The block ends without a separator. plugin_ttl appends " ," between ports and " ." after the
  // last one.
  out << "\n\t\t]";
}

}  // namespace

// The manifest gives only the plug-in's and the UI's types and binary. Both point to PLUGIN_TTL,
// which holds the full description.
std::string manifest_ttl() {
  std::ostringstream out;
  out << PREFIXES;
  out << "<" << PLUGIN_URI << ">\n"
      << "\ta lv2:Plugin , lv2:InstrumentPlugin ;\n"
      << "\tlv2:binary <" << BINARY << "> ;\n"
      << "\trdfs:seeAlso <" << PLUGIN_TTL << "> .\n\n";
  out << "<" << UI_URI << ">\n"
      << "\ta ui:X11UI ;\n"
      << "\tui:binary <" << BINARY << "> ;\n"
      << "\trdfs:seeAlso <" << PLUGIN_TTL << "> .\n";
  return out.str();
}

// The fixed ports use the Port enum's indexes, so they agree with control_port's offset
// FIRST_CONTROL. The atom input is marked as the lv2:control designation.
std::string plugin_ttl() {
  std::ostringstream out;
  out << PREFIXES;
  out << "<" << PLUGIN_URI << ">\n"
      << "\ta lv2:Plugin , lv2:InstrumentPlugin ;\n"
      << "\tdoap:name \"Quintera\" ;\n"
      << "\tlv2:minorVersion 1 ;\n"
      << "\tlv2:microVersion 0 ;\n"
      << "\tlv2:requiredFeature urid:map ;\n"
      << "\tlv2:optionalFeature lv2:hardRTCapable , opts:options , bufsz:boundedBlockLength , state:mapPath , "
         "state:freePath , state:threadSafeRestore ;\n"
      << "\topts:supportedOption bufsz:maxBlockLength , bufsz:nominalBlockLength , param:sampleRate ;\n"
      << "\tlv2:extensionData state:interface ;\n"
      << "\tui:ui <" << UI_URI << "> ;\n"
      << "\tlv2:port [\n"
      << "\t\ta lv2:OutputPort , lv2:AudioPort ;\n"
      << "\t\tlv2:index " << OUT_LEFT << " ;\n"
      << "\t\tlv2:symbol \"out_left\" ;\n"
      << "\t\tlv2:name \"Left\"\n"
      << "\t] , [\n"
      << "\t\ta lv2:OutputPort , lv2:AudioPort ;\n"
      << "\t\tlv2:index " << OUT_RIGHT << " ;\n"
      << "\t\tlv2:symbol \"out_right\" ;\n"
      << "\t\tlv2:name \"Right\"\n"
      << "\t] , [\n"
      << "\t\ta lv2:InputPort , atom:AtomPort ;\n"
      << "\t\tatom:bufferType atom:Sequence ;\n"
      << "\t\tatom:supports midi:MidiEvent , time:Position ;\n"
      << "\t\tlv2:designation lv2:control ;\n"
      << "\t\tlv2:index " << EVENTS << " ;\n"
      << "\t\tlv2:symbol \"events\" ;\n"
      << "\t\tlv2:name \"Events\"\n"
      << "\t] ,\n";
  // Controls are written in id order, one per parameter. Their indexes therefore run from
  // FIRST_CONTROL up to NUM_PORTS - 1 without gaps, and the last one closes the plug-in's
  // statement.
  for (int id = 0; id < NUM_CONTROLS; ++id) {
    write_control(out, id);
    out << (id + 1 < NUM_CONTROLS ? " ,\n" : " .\n\n");
  }
  // The UI requires instance-access because instantiate in lv2_ui.cpp returns null when that
  // feature is not offered.
  out << "<" << UI_URI << ">\n"
      << "\ta ui:X11UI ;\n"
      << "\tlv2:requiredFeature ui:idleInterface , <http://lv2plug.in/ns/ext/instance-access> ;\n"
      << "\tlv2:optionalFeature ui:parent , ui:resize , ui:touch ;\n"
      << "\tlv2:extensionData ui:idleInterface .\n";
  return out.str();
}

}  // namespace korvel::lv2
