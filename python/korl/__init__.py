"""Client of korl-service: the КОРЛ modules over the service's local socket."""

from .client import Client, KorlError, ProtocolMismatch, default_socket

__all__ = ["Client", "KorlError", "ProtocolMismatch", "default_socket"]
