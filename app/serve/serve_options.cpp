/*
 * Turns the command line into a ServeOptions value, or into one finished error line that main()
 * logs before it exits with the usage status. Each argument is split into option and value,
 * checked against the known names, then converted and range-checked. Parsing stops at the first
 * bad argument. Nothing is opened or printed here, so the result depends on the arguments alone.
 */
#include "app/serve/serve_options.hpp"

#include "common/parse.hpp"

namespace firedemo::serve {

// --telnet and --ssh add an endpoint each time they appear; for the other options with a value the
// last one given wins.
std::variant<ServeOptions, std::string> parseServeOptions(const std::vector<std::string>& args) {
  ServeOptions o;
  const auto bad = [](const std::string& option, const std::string& value, const std::string& want) {
    return "firedemo-serve: " + option + " " + value + ": " + want;
  };
  for (std::size_t i = 0; i < args.size(); ++i) {
    std::string option = args[i], value;
    bool hasValue = false;
    // Split at the first '=' only, so "--host-key=a=b" gives the value "a=b", and
    // "--telnet=[::]:23" gives "[::]:23".
    if (const auto eq = option.find('='); option.rfind("--", 0) == 0 && eq != std::string::npos) {
      value = option.substr(eq + 1);
      option = option.substr(0, eq);
      hasValue = true;
    }
    // Parsing goes on after --help or --version, so a bad argument later in the line still yields
    // its error instead of the help.
    if (option == "--help" || option == "--version") {
      if (hasValue) return "firedemo-serve: " + option + " takes no value";
      (option == "--help" ? o.help : o.version) = true;
      continue;
    }
    const bool known = option == "--telnet" || option == "--ssh" || option == "--host-key" ||
                       option == "--max-viewers" || option == "--max-per-address" || option == "--fps";
    // Tested before a value is looked for, so an unknown last argument is called unknown, not
    // short of a value. The message quotes args[i] because `option` has lost its "=value" part by
    // now.
    if (!known) return "firedemo-serve: unknown argument: " + args[i] + " (see --help)";
    if (!hasValue) {
      if (i + 1 >= args.size()) return "firedemo-serve: " + option + " needs a value (see --help)";
      // The next argument is the value whatever it looks like, and the increment keeps the loop
      // from reading it again as an option.
      value = args[++i];
    }
    if (option == "--telnet" || option == "--ssh") {
      const auto e = net::parseEndpoint(value);
      if (!e) return bad(option, value, "not [ADDR:]PORT (a numeric address, IPv6 in brackets; a port 0-65535)");
      (option == "--telnet" ? o.telnet : o.ssh).push_back(*e);
    } else if (option == "--host-key") {
      // Reached by "--host-key="; main() relies on this to tell a given path from a missing
      // default.
      if (value.empty()) return bad(option, "''", "not a file name");
      o.hostKey = value;
    } else if (option == "--max-viewers" || option == "--max-per-address") {
      const auto n = parseWhole(value, 1, mostViewers);
      if (!n) return bad(option, value, "not a whole number from 1 to " + std::to_string(mostViewers));
      if (option == "--max-viewers") {
        o.maxViewers = *n;
      } else {
        o.maxPerAddress = *n;
      }
    } else {
      // A rate of 0 must not get through: the server's loop asks its pacer for the next frame's
      // start without asking paced() first, as Presenter does.
      const auto fps = parseFramesPerSecond(value);
      if (!fps || *fps == 0.0 || *fps > maxServeFramesPerSecond)
        return bad(option, value, "not a frame rate from 0.01 to 100");
      o.framesPerSecond = *fps;
    }
  }
  if (!o.help && !o.version && o.telnet.empty() && o.ssh.empty())
    return "firedemo-serve: nothing to serve: give --telnet or --ssh (see --help)";
  return o;
}

// The defaults 1000 and 8 and the rate 10 are written out in this text, so a change to the
// constants in the header has to be made here too.
std::string serveHelp() {
  return "Usage: firedemo-serve [--telnet [ADDR:]PORT]... [--ssh [ADDR:]PORT]... [--host-key FILE]\n"
         "                      [--max-viewers N] [--max-per-address N] [--fps F]\n"
         "Serves one live fire demo to everyone who connects with telnet or ssh.\n"
         "\n"
         "  --telnet [ADDR:]PORT   listen for telnet viewers (ADDR 127.0.0.1 unless given;\n"
         "                         every address: 0.0.0.0:23 or [::]:23); repeatable\n"
         "  --ssh [ADDR:]PORT      listen for ssh viewers, any user name, no password\n"
         "  --host-key FILE        the ssh host key (Ed25519), made when missing;\n"
         "                         default $XDG_STATE_HOME/firedemo/ssh_host_ed25519_key\n"
         "  --max-viewers N        viewers at once (default 1000, fewer if the open-file\n"
         "                         limit is lower)\n"
         "  --max-per-address N    viewers at once from one address (default 8)\n"
         "  --fps F                frames a second (default 10)\n"
         "  --help, --version      print this or the version and end\n"
         "\n"
         "Viewers end their own viewing with the space bar. SIGTERM or SIGINT ends the\n"
         "server, each viewer's terminal given back. One line on standard error per\n"
         "viewer opened and closed.\n"
         "\n"
         "See firedemo-serve(1).\n";
}

}  // namespace firedemo::serve
