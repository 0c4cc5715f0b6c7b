#ifndef PELORIN_DDS_PROGRAMS__SERVER_OPTIONS_HPP_
#define PELORIN_DDS_PROGRAMS__SERVER_OPTIONS_HPP_

#include <cstdio>
#include <iostream>
#include <stdexcept>
#include <string>

#include "CLI/CLI.hpp"
#include "pelorin_dds/localhost_participant.hpp"
#include "pelorin_dds/ros_names.hpp"

// The options the service and action server programs share: --transport and --namespace.
namespace pelorin_middleware
{

struct ServerOptions
{
  std::string transport_text = "shm";
  std::string node_namespace = "/";
  Transport transport = Transport::shm;
};

inline void add_server_options(CLI::App & app, ServerOptions & options)
{
  app.add_option("--transport", options.transport_text,
    "shm (shared memory) or udp (UDPv4 on 127.0.0.1); default shm")
  ->check([](const std::string & text) {
      Transport transport;
      return parse_transport(text, transport) ? std::string() :
             "unknown transport \"" + text + "\"";
    });
  app.add_option("--namespace", options.node_namespace,
    "node namespace the names are resolved in (default /)");
}

// Parses the command line: 0 to go on, -1 when --help printed the usage (exit 0), 2 after a
// usage error, reported in one line.
inline int parse_server_command_line(CLI::App & app, ServerOptions & options, int argc,
  char ** argv)
{
  try {
    app.parse(argc, argv);
    parse_transport(options.transport_text, options.transport);
    resolve_ros_name(options.node_namespace, "name");  // checks the namespace
  } catch (const CLI::CallForHelp &) {
    std::cout << app.help();
    return -1;
  } catch (const CLI::ParseError & error) {
    std::fprintf(stderr, "%s: %s\n", app.get_name().c_str(), error.what());
    return 2;
  } catch (const std::invalid_argument & error) {
    std::fprintf(stderr, "%s: --namespace: %s\n", app.get_name().c_str(), error.what());
    return 2;
  }
  return 0;
}

}  // namespace pelorin_middleware

#endif  // PELORIN_DDS_PROGRAMS__SERVER_OPTIONS_HPP_
